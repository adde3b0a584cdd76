// What a first start shows in the report area while the diary is empty: the three things to do
// first and where the diary lives.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

class WelcomePanel : public QWidget {
    Q_OBJECT
  public:
    WelcomePanel(const QString& databasePath, QWidget* parent);
    void setDatabasePath(const QString& path);

    QPushButton* cmdAddReading = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdPreferences = nullptr;
    QLabel* lblDiary = nullptr;
};
