/*
 * Shows the settings in one dialog and writes back those that changed. The constructor builds
 * three groups of widgets and load fills them from the values in effect; on OK, shownValues turns
 * the widgets back into texts by key, and cmdOK_Click passes the differences to Preferences in one
 * call. The two glucose boxes are stored in mmol/L but can be shown in mg/dL, and mgPerDl_ records
 * which of the two they hold. Moving the diary stands apart: it is stored at once, without waiting
 * for OK, and the caller learns of it through movedTo().
 */
#include "app/frmPreferences.h"

#include "base/Guard.h"
#include "base/Preferences.h"
#include "base/Prompt.h"
#include "diary/InsulinLog.h"
#include "report/GlucoseMetrics.h"
#include "store/DiaryCopy.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

// The share of a dose still on board over the insulin's duration, drawn small beside its figures.
class InsulinCurve : public QWidget {
  public:
    explicit InsulinCurve(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("curve"));
        setMinimumSize(140, 80);
        setToolTip(QStringLiteral("Insulin on board after a dose, over its duration"));
    }
    // The duration box counts hours while the curve counts minutes, so 5 hours become 300.
    // update() only schedules the repaint, so quick changes of a box can share one.
    void setCurve(double peakMinutes, double hours) {
        curve_.peakMinutes = peakMinutes;
        curve_.durationMinutes = hours * 60;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(box);
        // The curve is not calculated for such a pair. A peak of 75 minutes with a duration of 2.5
        // hours gives 150 >= 150, so the message is drawn in place of a line.
        if (curve_.peakMinutes * 2 >= curve_.durationMinutes) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                       QStringLiteral("The peak must be under half the duration"));
            return;
        }
        QPainterPath path;
        constexpr int Steps = 60;
        // Runs to Steps inclusive: 60 segments need 61 points, and the last one lies at the full
        // duration on the right edge.
        for (int i = 0; i <= Steps; ++i) {
            const double t = curve_.durationMinutes * i / Steps;
            // Widget coordinates grow downwards, so the share is taken off the bottom edge: 1 lies
            // at the top of the box, 0 at the bottom.
            const QPointF at(box.left() + box.width() * i / Steps,
                             box.bottom() - box.height() * diary::ActiveShare(t, curve_));
            // The first point has to be a move, or the path would begin with a line from the
            // widget's corner.
            i == 0 ? path.moveTo(at) : path.lineTo(at);
        }
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawPath(path);
    }

  private:
    // Only the peak and the duration are set from the dialog; the other fields keep their initial
    // values.
    settings::InsulinSettings curve_;
};

namespace {

// RatioKeys, MealNames and spnCarbRatio share one index, so an entry must have the same place in
// all of them.
const char* const RatioKeys[] = {"CarbRatioBreakfast", "CarbRatioLunch", "CarbRatioDinner", "CarbRatioSnack"};
const char* const MealNames[] = {"Breakfast", "Lunch", "Dinner", "Snack"};

// The name has to be a key that Preferences knows, because the pointer is dereferenced without a
// test.
const Preferences::Key& KeyOf(const QString& name) {
    return *Preferences::key(name);
}

// A box over the key's bounds; an optional one has "not set" one step below them.
QDoubleSpinBox* NumberBox(QWidget* parent, const QString& name, int decimals, double step, bool optional) {
    const Preferences::Key& key = KeyOf(name);
    auto* box = new QDoubleSpinBox(parent);
    // showGlucoseIn and shownValues get the key back by cutting three characters off this name, so
    // the prefix must keep its length.
    box->setObjectName(QStringLiteral("spn") + name);
    // Set before the range and the value, since the spin box rounds both to its number of
    // decimals.
    box->setDecimals(decimals);
    box->setSingleStep(step);
    // With a minimum of 1 and a step of 0.5, an optional box goes down to 0.5, and that lowest
    // place stands for "not set".
    box->setRange(optional ? key.min - step : key.min, key.max);
    // Qt shows this text in place of the number whenever the value equals the minimum.
    if (optional) box->setSpecialValueText(QStringLiteral("not set"));
    box->setSuffix(QLatin1Char(' ') + key.unit);
    box->setAccelerated(true);
    return box;
}

// "" for "not set", else the number as the file holds it.
QString BoxText(const QDoubleSpinBox* box) {
    // The test for special text matters: in a box that is not optional, the minimum is a real
    // value and must be given back as a number.
    if (!box->specialValueText().isEmpty() && box->value() == box->minimum()) return {};
    // This format leaves out trailing zeros, so 7.50 becomes "7.5". cmdOK_Click compares texts,
    // and a different spelling of the same number would count as a change.
    return QString::number(box->value(), 'g', 10);
}

void SetBox(QDoubleSpinBox* box, const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    // Empty or unreadable text puts the box at its minimum, which an optional box shows as "not
    // set".
    box->setValue(ok ? v : box->minimum());
}

QLineEdit* PathBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMinimumWidth(320);
    return box;
}

// A path box with a button beside it that picks into it.
QWidget* WithButton(QLineEdit* box, QPushButton* button) {
    // The layout makes the box and the button children of this row, so the form handles them as
    // one field.
    auto* row = new QWidget(box->parentWidget());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

frmPreferences::frmPreferences(Preferences& preferences, const QString& databasePath, QWidget* parent)
    : QDialog(parent), preferences_(preferences), databasePath_(databasePath) {
    setObjectName(QStringLiteral("frmPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));
    // cmdMoveDiary_Click asks for the new place through this member. A cancelled file dialog
    // returns an empty string, which means no move; the file dialog itself does not ask about a
    // file that already exists.
    askDiaryPlace = [this](const QString& current) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Move the Diary"), current,
                                            QStringLiteral("Diaries (*.mdb);;All files (*)"), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
    };

    auto* layout = new QVBoxLayout(this);
    lblIgnored = new QLabel(this);
    lblIgnored->setObjectName(QStringLiteral("lblIgnored"));
    lblIgnored->setWordWrap(true);
    layout->addWidget(lblIgnored);
    layout->addWidget(glucoseGroup());
    layout->addWidget(insulinGroup());
    layout->addWidget(filesGroup());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    cmdOK = buttons->button(QDialogButtonBox::Ok);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &frmPreferences::cmdOK_Click);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Comes last, because it writes into widgets that the three groups have just created.
    load();
}

QWidget* frmPreferences::glucoseGroup() {
    auto* group = new QGroupBox(QStringLiteral("Glucose"), this);
    auto* form = new QFormLayout(group);
    cboUnits = new QComboBox(group);
    cboUnits->setObjectName(QStringLiteral("cboUnits"));
    // The items are the key's own choices, so shownValues can take the current text as the value
    // to store. Index 1 has to be mg/dL, as the handler below relies on it.
    cboUnits->addItems(KeyOf(QStringLiteral("Units")).choices);
    cboTargets = new QComboBox(group);
    cboTargets->setObjectName(QStringLiteral("cboTargets"));
    // These texts are only for display. Their order has to follow both the choices of the Targets
    // key and the enum behind glucose().targets, since load uses the enum value as an index and
    // shownValues uses the index to find the choice.
    cboTargets->addItems({QStringLiteral("Type 1 and type 2"), QStringLiteral("Older or high risk"),
                          QStringLiteral("Pregnancy")});
    txtReportName = new QLineEdit(group);
    txtReportName->setObjectName(QStringLiteral("txtReportName"));
    txtReportName->setMaxLength(50);
    txtBirthDate = new QLineEdit(group);
    txtBirthDate->setObjectName(QStringLiteral("txtBirthDate"));
    txtBirthDate->setPlaceholderText(QStringLiteral("dd/mm/yyyy"));
    form->addRow(QStringLiteral("&Units:"), cboUnits);
    form->addRow(QStringLiteral("&Target group:"), cboTargets);
    form->addRow(QStringLiteral("&Name on the profile page:"), txtReportName);
    form->addRow(QStringLiteral("Date of &birth:"), txtBirthDate);
    // A change of units converts the two glucose boxes in place, so numbers already typed are
    // kept.
    connect(cboUnits, &QComboBox::currentIndexChanged, this,
            [this](int index) { showGlucoseIn(index == 1); });
    return group;
}

QWidget* frmPreferences::insulinGroup() {
    auto* group = new QGroupBox(QStringLiteral("Insulin"), this);
    auto* grid = new QGridLayout(group);
    auto* form = new QFormLayout;
    // The ratios are optional, so each box can also stand at "not set".
    for (int i = 0; i < 4; ++i) {
        spnCarbRatio[size_t(i)] = NumberBox(group, RatioKeys[i], 1, 0.5, true);
        form->addRow(QStringLiteral("%1 ratio:").arg(MealNames[i]), spnCarbRatio[size_t(i)]);
    }
    spnCorrectionFactor = NumberBox(group, QStringLiteral("CorrectionFactor"), 1, 0.1, true);
    spnTargetLevel = NumberBox(group, QStringLiteral("TargetLevel"), 1, 0.1, true);
    form->addRow(QStringLiteral("&Correction factor:"), spnCorrectionFactor);
    form->addRow(QStringLiteral("Target &level:"), spnTargetLevel);
    // Peak and duration always have a number, as the curve needs both; hence no "not set" here.
    spnInsulinPeak = NumberBox(group, QStringLiteral("InsulinPeak"), 0, 5, false);
    spnInsulinDuration = NumberBox(group, QStringLiteral("InsulinDuration"), 1, 0.5, false);
    form->addRow(QStringLiteral("Insulin &peak:"), spnInsulinPeak);
    form->addRow(QStringLiteral("Insulin &duration:"), spnInsulinDuration);
    grid->addLayout(form, 0, 0);
    curve = new InsulinCurve(group);
    grid->addWidget(curve, 0, 1, Qt::AlignBottom);
    // Either box redraws the curve from both values, because the shape and the check in paintEvent
    // depend on the pair.
    auto redraw = [this] { curve->setCurve(spnInsulinPeak->value(), spnInsulinDuration->value()); };
    connect(spnInsulinPeak, &QDoubleSpinBox::valueChanged, this, redraw);
    connect(spnInsulinDuration, &QDoubleSpinBox::valueChanged, this, redraw);
    return group;
}

QWidget* frmPreferences::filesGroup() {
    auto* group = new QGroupBox(QStringLiteral("Files"), this);
    auto* form = new QFormLayout(group);
    txtPdfFolder = PathBox(group, "txtPdfFolder");
    auto* cmdPdfFolder = new QPushButton(QStringLiteral("Browse..."), group);
    cmdPdfFolder->setObjectName(QStringLiteral("cmdPdfFolder"));
    connect(cmdPdfFolder, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("PDF Folder"), txtPdfFolder->text());
        // A cancelled folder dialog returns an empty string, and the path already in the box
        // stays.
        if (!folder.isEmpty()) txtPdfFolder->setText(folder);
    });
    txtDatabase = PathBox(group, "txtDatabase");
    // The path can only be changed with the Move button, since a new place also needs the diary
    // copied there.
    txtDatabase->setReadOnly(true);
    cmdMoveDiary = new QPushButton(QStringLiteral("Move..."), group);
    cmdMoveDiary->setObjectName(QStringLiteral("cmdMoveDiary"));
    connect(cmdMoveDiary, &QPushButton::clicked, this, &frmPreferences::cmdMoveDiary_Click);
    txtMeterFile = PathBox(group, "txtMeterFile");
    auto* cmdMeterFile = new QPushButton(QStringLiteral("Browse..."), group);
    cmdMeterFile->setObjectName(QStringLiteral("cmdMeterFile"));
    connect(cmdMeterFile, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("Meter File"), txtMeterFile->text());
        if (!file.isEmpty()) txtMeterFile->setText(file);
    });
    form->addRow(QStringLiteral("P&DF folder:"), WithButton(txtPdfFolder, cmdPdfFolder));
    form->addRow(QStringLiteral("Diary:"), WithButton(txtDatabase, cmdMoveDiary));
    form->addRow(QStringLiteral("&Meter file:"), WithButton(txtMeterFile, cmdMeterFile));
    return group;
}

void frmPreferences::load() {
    const Preferences& p = preferences_;
    const QStringList ignored = p.ignored();
    lblIgnored->setText(ignored.isEmpty()
                            ? QString()
                            : QStringLiteral("Not in effect, the defaults are shown instead: ") +
                                  ignored.join(QStringLiteral("; ")));
    // Hidden when empty, so the label takes no room above the groups.
    lblIgnored->setVisible(!ignored.isEmpty());
    cboUnits->setCurrentIndex(p.glucose().units == GlucoseUnit::MgPerDl ? 1 : 0);
    cboTargets->setCurrentIndex(int(p.glucose().targets));
    txtReportName->setText(p.effective(QStringLiteral("ReportName")));
    txtBirthDate->setText(p.effective(QStringLiteral("BirthDate")));
    for (int i = 0; i < 4; ++i)
        SetBox(spnCarbRatio[size_t(i)], p.effective(RatioKeys[i]));
    SetBox(spnCorrectionFactor, p.effective(QStringLiteral("CorrectionFactor")));
    SetBox(spnTargetLevel, p.effective(QStringLiteral("TargetLevel")));
    SetBox(spnInsulinPeak, p.effective(QStringLiteral("InsulinPeak")));
    SetBox(spnInsulinDuration, p.effective(QStringLiteral("InsulinDuration")));
    // Called directly because a spin box sends no signal when it is set to the value it already
    // has, and the curve would then keep its initial figures.
    curve->setCurve(spnInsulinPeak->value(), spnInsulinDuration->value());
    showGlucoseIn(cboUnits->currentIndex() == 1);
    txtPdfFolder->setText(p.pdfFolder());
    // Shows the path the caller works with, which need not be the one in the settings.
    txtDatabase->setText(databasePath_);
    txtMeterFile->setText(p.meterFile());
}

// Converts the correction factor and the target level between the units, along with their range,
// step and suffix. With about 18 mg/dL to 1 mmol/L, a level of 6.0 becomes 108.
void frmPreferences::showGlucoseIn(bool mgPerDl) {
    // A second call for the same unit would otherwise multiply or divide the values again.
    if (mgPerDl == mgPerDl_) return;
    for (QDoubleSpinBox* box : {spnCorrectionFactor, spnTargetLevel}) {
        const QString name = box->objectName().mid(3);
        const Preferences::Key& key = KeyOf(name);
        // Both this and the value in mmol/L have to be read before the box changes, since new
        // decimals and a new range can round or shift the value.
        const bool unset = box->value() == box->minimum();
        const double mmol = mgPerDl ? box->value() : box->value() / MgPerMmol;
        if (mgPerDl) {
            // Whole mg/dL inside the mmol/L bounds, so every value shown is one the key takes.
            box->setDecimals(0);
            box->setSingleStep(1);
            // The bounds are rounded inwards, and one whole step is added below for "not set". A
            // key from 1 to 10 mmol/L would give about 19 to 180, with 18 as the unset place.
            box->setRange(std::ceil(key.min * MgPerMmol) - 1, std::floor(key.max * MgPerMmol));
            box->setSuffix(QLatin1Char(' ') +
                           QString(key.unit).replace(QStringLiteral("mmol/L"), QStringLiteral("mg/dL")));
        } else {
            box->setDecimals(1);
            box->setSingleStep(0.1);
            box->setRange(key.min - 0.1, key.max);
            box->setSuffix(QLatin1Char(' ') + key.unit);
        }
        // "Not set" moves to the new minimum instead of being converted, or it would turn into a
        // real number.
        box->setValue(unset ? box->minimum() : mgPerDl ? mmol * MgPerMmol : mmol);
    }
    mgPerDl_ = mgPerDl;
}

// Gathers the widgets into texts spelled as the settings hold them, with the glucose values back
// in mmol/L. The diary's path is left out, because cmdMoveDiary_Click stores it by itself.
QMap<QString, QString> frmPreferences::shownValues() const {
    QMap<QString, QString> values;
    values[QStringLiteral("Units")] = cboUnits->currentText();
    values[QStringLiteral("Targets")] =
        KeyOf(QStringLiteral("Targets")).choices.value(cboTargets->currentIndex());
    values[QStringLiteral("ReportName")] = txtReportName->text().trimmed();
    values[QStringLiteral("BirthDate")] = txtBirthDate->text().trimmed();
    for (int i = 0; i < 4; ++i)
        values[RatioKeys[i]] = BoxText(spnCarbRatio[size_t(i)]);
    for (QDoubleSpinBox* box : {spnCorrectionFactor, spnTargetLevel}) {
        QString text = BoxText(box);
        const QString name = box->objectName().mid(3);
        // The value in effect is converted in the same way as for display, to see whether the box
        // still shows it. A kept 5.6 appears as 101, which would come back as about 5.61; the
        // match keeps 5.6.
        const double kept = preferences_.effective(name).toDouble() * MgPerMmol;
        if (!text.isEmpty() && mgPerDl_ && std::round(kept) == box->value()) {
            // Shown rounded: the value in effect stays as it is.
            text = preferences_.effective(name);
        } else if (!text.isEmpty() && mgPerDl_) {
            const Preferences::Key& key = KeyOf(name);
            // Three decimals are finer than the steps of whole mg/dL, so neighbouring values stay
            // apart.
            const double mmol = std::round(box->value() / MgPerMmol * 1000) / 1000;
            // Rounding could carry a value at the edge just past the key's bounds, so it is
            // clamped before it becomes text.
            text = QString::number(std::clamp(mmol, key.min, key.max), 'g', 10);
        }
        values[name] = text;
    }
    values[QStringLiteral("InsulinPeak")] = BoxText(spnInsulinPeak);
    values[QStringLiteral("InsulinDuration")] = BoxText(spnInsulinDuration);
    values[QStringLiteral("PdfFolder")] = txtPdfFolder->text().trimmed();
    values[QStringLiteral("DefaultMeterFile")] = txtMeterFile->text().trimmed();
    return values;
}

void frmPreferences::cmdOK_Click() {
    // Only what differs from what is in effect is written, and a default as no key at all; a
    // stored value not in effect is replaced by what the box shows.
    QMap<QString, QString> changed;
    const QMap<QString, QString> shown = shownValues();
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const QString& name = it.key();
        // For an ignored setting the value in effect is a default, so a match with the box does
        // not mean that the stored text is right. It has to be written all the same.
        const bool ignored = !preferences_.whyIgnored(name).isEmpty();
        const QString& fallback = KeyOf(name).fallback;
        if (*it == preferences_.effective(name) && !ignored) continue;
        changed[name] = *it == fallback ? QString() : *it;
    }
    // All changes go in one call. A refusal comes back as a message, and the dialog stays open
    // with the user's input.
    if (const QString refused = preferences_.set(changed); !refused.isEmpty()) {
        MsgBox(refused, AppTitle, MsgIcon::Critical);
        return;
    }
    accept();
}

void frmPreferences::cmdMoveDiary_Click() {
    const QString to = askDiaryPlace(databasePath_);
    // Compared as absolute paths, so choosing the current diary again is no move even if one of
    // the paths is relative.
    if (to.isEmpty() || QFileInfo(to).absoluteFilePath() == QFileInfo(databasePath_).absoluteFilePath())
        return;
    RunGuarded([&] {
        if (QFileInfo::exists(databasePath_)) {
            if (!AskYesNo(
                    QStringLiteral("Move the diary to %1?\nIt is copied there and used from now on; the "
                                   "file at %2 is kept as it is.")
                        .arg(to, databasePath_)))
                return;
            // The copy comes before the setting. If it throws, RunGuarded ends the step here, and
            // both the setting and the dialog still name the old diary.
            store::CopyDiary(databasePath_, to);
        } else if (!AskYesNo(QStringLiteral("There is no diary at %1 yet. Keep the diary at %2 from now on?")
                                 .arg(databasePath_, to))) {
            return;
        }
        if (const QString refused = preferences_.set(QStringLiteral("DeveloperDatabasePath"), to);
            !refused.isEmpty()) {
            MsgBox(refused, AppTitle, MsgIcon::Critical);
            return;
        }
        // Reached only when the setting was accepted. movedTo_ tells the main window to switch,
        // and databasePath_ makes a second move start from the new place.
        databasePath_ = movedTo_ = to;
        txtDatabase->setText(to);
    });
}
