// Starts the main window; everything else lives in the libraries.
#include "app/frmMain.h"
#include "ui/widgets/QtPrompt.h"

#include <QApplication>
#include <QIcon>
#include <csignal>

int main(int argc, char** argv) {
    // Past the file-size limit a write then fails with EFBIG and is reported like any failed write,
    // instead of the signal ending the program with its temporary files left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setOrganizationName("Glymora");
    QApplication::setApplicationName("Glymora");
    // Ties the window to its desktop entry and icon when installed.
    QGuiApplication::setDesktopFileName("org.glymora.Glymora");
    QApplication::setWindowIcon(QIcon::fromTheme("org.glymora.Glymora"));
    QtPrompt prompt;
    Prompt::setInstance(&prompt);
    frmMain window;
    window.show();
    const int rc = app.exec();
    Prompt::setInstance(nullptr);
    return rc;
}
