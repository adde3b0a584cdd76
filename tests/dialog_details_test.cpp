// Details a person meets in the dialogs: titles shown whole, today marked, captions apart and
// whole, no maximise button where a dialog cannot grow. With GLYMORA_SCREENSHOTS set to a
// folder, the dialogs are saved there as PNG files.
#include "app/frmMain.h"
#include "base/Clock.h"
#include "base/Values.h"
#include "calendar/frmCalender.h"
#include "diary/NewFood.h"
#include "food/frmAddIngredient.h"
#include "meal/frmAddMeal.h"
#include "support/TestDb.h"
#include "ui/widgets/FitText.h"
#include "ui/widgets/PrintProgressDialog.h"
#include "ui/widgets/QtPrompt.h"
#include "ui/widgets/ShowCentred.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Does nothing unless the variable is set, so ordinary runs write no files. The result of save is
// ignored, so a picture that cannot be written does not fail a test.
void Screenshot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("GLYMORA_SCREENSHOTS");
    if (!folder.isEmpty()) widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The label's text, less a leader of dots, fits the label in the font it is drawn in.
bool ShowsWhole(const QLabel* label) {
    QString text = label->text();
    // Trailing dots are only a leader towards the next field and may be cut off without losing
    // anything. A label of dots alone becomes empty text of width 0 and passes.
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A FitLabel draws in its fitted font, which can differ from font(). The cast gives null for a
    // plain QLabel, which is then measured in its own font.
    const auto* fit = qobject_cast<const FitLabel*>(label);
    const QFont font = fit ? fit->fittedFont() : label->font();
    return QFontMetrics(font).horizontalAdvance(text) <= label->contentsRect().width();
}

} // namespace

TEST(DialogDetails, MessageAndInputBoxesAreWideEnoughForTheirTitles) {
    QtPrompt prompt;
    const QString title = QStringLiteral("Validation Error");
    int width = 0;
    // Queued before the prompt opens, because message() holds this thread until its box closes.
    // The timer fires inside that wait, measures the box and closes it, which lets the test go on.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        width = box->width();
        box->close();
    });
    prompt.message(QStringLiteral("OK"), title, MsgIcon::None);
    EXPECT_GE(width, TitleRoom(title));

    // The input box is measured by the same steps, under a title of 31 characters where the first
    // had 16.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_TRUE(box);
        width = box->width();
        box->close();
    });
    prompt.input(QStringLiteral("?"), QStringLiteral("Glymora - Carb/Insulin Optimise"), {});
    EXPECT_GE(width, TitleRoom(QStringLiteral("Glymora - Carb/Insulin Optimise")));
}

TEST(DialogDetails, OnlyADialogThatCanGrowKeepsItsMaximiseButton) {
    for (const bool fixed : {true, false}) {
        QDialog dialog;
        if (fixed) {
            // Equal minimum and maximum sizes are what make a dialog unable to grow.
            dialog.setFixedSize(200, 100);
        } else {
            dialog.resize(200, 100);
            // The hint is set outright, so finding it afterwards shows that ShowCentred left it
            // alone.
            dialog.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        }
        // Queued before ShowCentred, so an event loop running in there rejects the dialog and the
        // test does not wait for a person.
        QTimer::singleShot(0, &dialog, &QDialog::reject);
        ShowCentred(&dialog, nullptr);
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), !fixed) << fixed;
    }
}

TEST(DialogDetails, CalendarMarksTodayAndShowsItsHintWhole) {
    // A set clock makes "today" 9 March 2005 on whatever day the test runs.
    Clock::setNow(values::MakeDate(2005, 3, 9, 10, 0));
    frmCalender calendar;
    calendar.DoCalender(QVariant(QString()));
    calendar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    int bold = 0;
    // Row 0 is left out, so bold text there does not count. From row 1 on each cell must hold an
    // item, since item() returns null for a cell without one.
    for (int row = 1; row < calendar.grdCalender->rowCount(); ++row)
        for (int column = 0; column < calendar.grdCalender->columnCount(); ++column) {
            const QTableWidgetItem* cell = calendar.grdCalender->item(row, column);
            if (!cell->font().bold()) continue;
            ++bold;
            EXPECT_EQ(cell->text(), "9");
        }
    // The text check inside the loop would also pass with no bold cell at all, so the count has to
    // be exactly one.
    EXPECT_EQ(bold, 1);
    EXPECT_TRUE(ShowsWhole(calendar.Label1));
    EXPECT_LE(calendar.Label1->geometry().bottom(), calendar.height());
    Screenshot(calendar, "calendar");

    // Another month marks nothing.
    calendar.DoCalender(QVariant(values::MakeDate(2005, 4, 9, 0, 0)));
    // 9 April shares its day number with today, so this fails if the calendar compares the day
    // alone and not the month too.
    for (int row = 1; row < calendar.grdCalender->rowCount(); ++row)
        for (int column = 0; column < calendar.grdCalender->columnCount(); ++column)
            EXPECT_FALSE(calendar.grdCalender->item(row, column)->font().bold());
    // Takes the set time away again so that it does not carry over into later tests.
    Clock::setNow(std::nullopt);
}

TEST(DialogDetails, FilterBarCaptionsStandApartAndWhole) {
    TestDb db;
    frmMain window(db.path());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // QRect::right() is the last column inside the rectangle: left 10 and width 20 give 29. The
    // strict comparison therefore means the two captions share no column.
    EXPECT_LT(window.lblFilter->geometry().right(), window.lblFrom->geometry().left());
    EXPECT_LE(window.lblFrom->geometry().right(), window.txtFrom->geometry().left());
    EXPECT_LE(window.lblTo->geometry().right(), window.txtTo->geometry().left());
    for (QLabel* label : {window.lblFilter, window.lblFrom, window.lblTo})
        EXPECT_TRUE(ShowsWhole(label)) << qPrintable(label->text());
}

TEST(DialogDetails, FoodLabelsSayWhatTheyHoldPerHundredGramsAndShowWhole) {
    EXPECT_EQ(diary::NutrientCaption("Energ_Kcal"), "Energy, kcal per 100 g");
    EXPECT_EQ(diary::NutrientCaption("Tot_Lipid"), "Fat, g per 100 g");
    EXPECT_EQ(diary::NutrientCaption("Cholestrl"), "Cholesterol, mg per 100 g");
    // A field name without a caption of its own comes back unchanged.
    EXPECT_EQ(diary::NutrientCaption("Extra1"), "Extra1");
    TestDb db;
    frmAddIngredient dialog(db.path());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QLabel* label : dialog.lblNutrient) {
        EXPECT_TRUE(ShowsWhole(label)) << qPrintable(label->text());
        EXPECT_TRUE(label->text().endsWith(" per 100 g")) << qPrintable(label->text());
    }
    Screenshot(dialog, "add-food");
}

TEST(DialogDetails, RatioLabelStopsShortOfTheDoseBoxAndShowsALongRatioWhole) {
    TestDb db;
    // The dialog needs a function taking a line edit; this one does nothing, as the test checks
    // only the layout.
    frmAddMeal dialog(db.path(), [](QLineEdit*) {});
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_LT(dialog.lblInsulinDosage->geometry().right(), dialog.txtInsulinDosage->geometry().left());
    // ShowsWhole drops the six dots, so the text up to "unit" has to fit, in the fitted font if
    // the label shrinks it.
    dialog.lblInsulinDosage->setText(QStringLiteral("Insulin 12345.67 gms/unit......"));
    EXPECT_TRUE(ShowsWhole(dialog.lblInsulinDosage));
    Screenshot(dialog, "meal-ratio");
}

// A job over a second shows its progress with Cancel; Cancel stops it at the next page.
TEST(DialogDetails, LongPrintJobShowsProgressAndCancelStopsIt) {
    QWidget window;
    window.show();
    PrintProgressDialog progress(&window);
    // The first call comes well within a second, so it lets the job continue without creating a
    // dialog.
    EXPECT_TRUE(progress(1, 40));
    EXPECT_EQ(window.findChild<QProgressDialog*>("printProgress"), nullptr);
    // Waits just past the one second after which progress is shown; the dialog appears on the next
    // call, not by itself.
    QTest::qWait(1100);
    EXPECT_TRUE(progress(2, 40));
    auto* dialog = window.findChild<QProgressDialog*>("printProgress");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->labelText(), "Printing page 2 of 40");
    // Cancelling only marks the dialog. The job learns of it from the false returned for page 3.
    dialog->cancel();
    EXPECT_FALSE(progress(3, 40));
}
