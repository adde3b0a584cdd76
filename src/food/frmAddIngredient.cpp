#include "food/frmAddIngredient.h"

#include "base/Guard.h"
#include "base/Prompt.h"
#include "base/Values.h"
#include "diary/Foods.h"
#include "diary/NewFood.h"
#include "ui/widgets/FitText.h"
#include "ui/widgets/NamedButton.h"
#include "ui/widgets/Twips.h"

#include <QEvent>
#include <QFocusEvent>
#include <QStyle>
#include <QTimer>
#include <algorithm>

namespace {
constexpr double ClientWidth = 8505;
constexpr double ClientHeight = 5235;
// The scrolling part ends left of the buttons.
constexpr double PanelWidth = 6900;
constexpr int RowsPerColumn = 15;
// The nutrient column a row's label stands for (its caption is for people).
constexpr const char* ColumnProperty = "column";

struct Anchor {
    double labelLeft, labelTop, labelWidth, labelHeight;
    double valueLeft, valueWidth, valueHeight;
};
// The labels reach to just before their boxes: a caption says what the box holds and per what.
constexpr Anchor LeftAnchor{120, 765, 1875, 195, 2040, 1335, 285};
constexpr Anchor RightAnchor{3600, 405, 1875, 195, 5520, 1335, 285};

const Anchor& AnchorOf(int row) {
    return row < RowsPerColumn ? LeftAnchor : RightAnchor;
}
int RowInColumn(int row) {
    return row < RowsPerColumn ? row : row - RowsPerColumn;
}
} // namespace

QRectF frmAddIngredient::NutrientLabelPlace(int row) {
    const Anchor& a = AnchorOf(row);
    return {a.labelLeft, RowInColumn(row) * 1.5 * a.labelHeight + a.labelTop, a.labelWidth, a.labelHeight};
}

QRectF frmAddIngredient::NutrientValuePlace(int row) {
    const Anchor& a = AnchorOf(row);
    return {a.valueLeft, NutrientLabelPlace(row).top(), a.valueWidth, a.valueHeight};
}

frmAddIngredient::frmAddIngredient(const QString& databasePath, QWidget* parent)
    : QDialog(parent), DatabasePath(databasePath) {
    setObjectName("frmAddIngredient");
    setWindowTitle(" Add Ingredient / Food");
    setFont(CompactDialogFont(font()));

    scrNutrients = new QScrollArea(this);
    scrNutrients->setObjectName("scrNutrients");
    scrNutrients->setFrameShape(QFrame::NoFrame);
    scrNutrients->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrNutrients->setWidgetResizable(false);
    panel_ = new QWidget;
    panel_->setObjectName("nutrientPanel");

    lblDesc = new QLabel("Ingredient Description", panel_);
    lblDesc->setObjectName("lblDesc");
    txtDesc = new QLineEdit(panel_);
    txtDesc->setObjectName("txtDesc");
    twips::place({
        // As wide as the box below it, so the whole caption shows.
        {lblDesc, 120, 60, 3255, 195},
        {txtDesc, 120, 360, 3255, 285},
    });

    cmdOK = NamedButton(this, "cmdOK", "OK", true);
    cmdCancel = NamedButton(this, "cmdCancel", "Cancel");
    cmdSave = NamedButton(this, "cmdSave", "Save to DB");
    chkIngredient = new QCheckBox("Ingredient", this);
    chkIngredient->setObjectName("chkIngredient");
    chkRecipe = new QCheckBox("Recipe", this);
    chkRecipe->setObjectName("chkRecipe");

    connect(cmdOK, &QPushButton::clicked, this, &frmAddIngredient::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddIngredient::cmdCancel_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmAddIngredient::cmdSave_Click);

    Form_Load();
}

void frmAddIngredient::Form_Load() {
    const std::vector<QString> columns = diary::Foods(DatabasePath).nutrientColumns();

    double lowest = 0; // bottom of the lowest box
    for (int i = 0; i < int(columns.size()); ++i) {
        auto* label = new FitLabel(diary::NutrientCaption(columns[size_t(i)]), panel_);
        label->setProperty(ColumnProperty, columns[size_t(i)]);
        // Top-aligned, so a column name's underscore is not cut off at the label's foot.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setObjectName(QStringLiteral("lblNutrient_%1").arg(i));
        auto* box = new QLineEdit(QStringLiteral("0"), panel_);
        box->setObjectName(QStringLiteral("txtNutrientValue_%1").arg(i));
        const QRectF caption = NutrientLabelPlace(i);
        const QRectF place = NutrientValuePlace(i);
        twips::place({{label, caption.x(), caption.y(), caption.width(), caption.height()},
                      {box, place.x(), place.y(), place.width(), place.height()}});
        box->installEventFilter(this);
        lblNutrient.push_back(label);
        txtNutrientValue.push_back(box);
        lowest = std::max(lowest, place.bottom());
    }

    // A table with many nutrients runs past the bottom: the panel then scrolls, and the dialog
    // grows by the scroll bar so no box is cut off.
    const bool scrolls = lowest > ClientHeight;
    const double bottom = scrolls ? lowest + 120 : ClientHeight;
    const int bar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scrNutrients) : 0;
    panel_->resize(twips::toPixels(PanelWidth), twips::toPixels(bottom));
    scrNutrients->setWidget(panel_);
    scrNutrients->setGeometry(0, 0, twips::toPixels(PanelWidth) + bar, twips::toPixels(ClientHeight));
    // Right of the panel, which the scroll bar widens.
    twips::place(
        {
            {cmdOK, 6960, 120, 1455, 495},
            {cmdCancel, 6960, 720, 1455, 495},
            {cmdSave, 6960, 1320, 1455, 495},
            {chkIngredient, 6960, 4200, 1455, 255},
            {chkRecipe, 6960, 4560, 1455, 255},
        },
        QPoint(bar, 0));
    setFixedSize(twips::toPixels(ClientWidth) + bar, twips::toPixels(ClientHeight));

    // Tab runs down the rows in order, then to the buttons.
    QWidget* previous = txtDesc;
    for (QLineEdit* box : txtNutrientValue) {
        setTabOrder(previous, box);
        previous = box;
    }
    for (QWidget* next :
         std::initializer_list<QWidget*>{cmdOK, cmdCancel, cmdSave, chkIngredient, chkRecipe}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

bool frmAddIngredient::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching windows or opening a menu is not leaving the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            const auto found = std::find(txtNutrientValue.begin(), txtNutrientValue.end(), watched);
            if (found != txtNutrientValue.end())
                txtNutrientValue_LostFocus(int(found - txtNutrientValue.begin()));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void frmAddIngredient::txtNutrientValue_LostFocus(int index) {
    QLineEdit* box = txtNutrientValue[size_t(index)];
    if (values::IsNumeric(box->text())) return;
    // The focus has not moved yet while the event is delivered; put it back once it has.
    QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
}

bool frmAddIngredient::SaveFood() {
    if (txtDesc->text().trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Please type a description for the food: a food without one cannot be found "
                              "again."));
        txtDesc->setFocus();
        return false;
    }
    diary::NewFood food;
    food.description = txtDesc->text();
    food.recipe = chkRecipe->isChecked();
    food.ingredient = chkIngredient->isChecked();
    for (size_t k = 0; k < txtNutrientValue.size(); ++k) {
        QLineEdit* box = txtNutrientValue[k];
        if (box->text().isEmpty()) box->setText(QStringLiteral("0"));
        const auto value = values::ParseNumber(box->text());
        // Enter saves without leaving the box, so its check has not run.
        if (!value) {
            MsgBox(QStringLiteral("%1 must be a number.").arg(lblNutrient[k]->text()));
            box->setFocus();
            return false;
        }
        food.nutrients.emplace_back(lblNutrient[k]->property(ColumnProperty).toString(), *value);
    }
    return RunGuarded([&] { diary::Foods(DatabasePath).add(food); });
}

void frmAddIngredient::cmdSave_Click() {
    SaveFood();
}

void frmAddIngredient::cmdOK_Click() {
    if (SaveFood()) accept();
}

void frmAddIngredient::cmdCancel_Click() {
    reject();
}
