/*
 * Lets the user pick a web font by category, family and typeface, and hands the address of the
 * chosen file to the downloader. The manager supplies the catalogue and reports through the
 * delegate calls, which also choose the visible page: lists, connection error or bad status.
 * filteredFonts_ is the shared state: the family table's row numbers index it, so rows and vector
 * have to change together. Choosing a category or family rebuilds the lists to its right. The
 * reload functions mute the selection signals while they refill a model, so that a refill isn't
 * taken for a choice.
 */
#include "Window/VLFontAccessoryController.h"

#include <QFontInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Foundation/Bundle.h"
#include "Platform/Text/FontLookup.h"
#include "Window/VLFontDownloader.h"
#include "Window/VLTableView.h"

namespace {

QString localized(const char* key) {
  return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, key));
}

// "sans-serif" -> "Sans-Serif": each word's first letter upper case, the rest lower.
QString capitalizedWords(const QString& text) {
  QString out = text;
  bool wordStart = true;
  for (QChar& c : out) {
    // Digits count as part of a word, so "3d-text" becomes "3d-Text".
    if (c.isLetterOrNumber()) {
      c = wordStart ? c.toUpper() : c.toLower();
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  return out;
}

std::string stringOf(const vl::Dictionary& item, const char* key) {
  const auto it = item.find(key);
  return it != item.end() && it->second.isString() ? it->second.stringValue() : std::string();
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// setModel gives the view a new selection model, so the handlers are connected after this call,
// and later refills must reuse the same model to keep them.
VLTableView* makeList(QStandardItemModel* model, const QString& accessibleName, QWidget* parent) {
  auto* table = new VLTableView(parent);
  table->setModel(model);
  table->horizontalHeader()->hide();
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setShowGrid(false);
  table->verticalHeader()->setDefaultSectionSize(18);
  table->setAccessibleName(accessibleName);
  return table;
}

void setRows(QStandardItemModel* model, const QStringList& rows) {
  // clear() removes the columns and the selection too, so the single column is set again, and a
  // caller that wants the selection back must note it first.
  model->clear();
  model->setColumnCount(1);
  for (const QString& row : rows) model->appendRow(new QStandardItem(row));
}

}  // namespace

// Null arguments stand for the shared manager and downloader. Neither is owned: the manager is
// used again in the destructor, so it has to outlive this widget.
VLFontAccessoryController::VLFontAccessoryController(VLGoogleFontsManager* manager, VLFontDownloader* downloader,
                                                     QWidget* parent)
    : QWidget(parent),
      manager_(manager ? manager : &VLGoogleFontsManager::sharedGoogleFontsManager()),
      downloader_(downloader ? downloader : &VLFontDownloader::sharedDownloader()) {
  setAccessibleName(QStringLiteral("Web fonts"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 6);
  disclosure_ = new QToolButton(this);
  disclosure_->setCheckable(true);
  disclosure_->setArrowType(Qt::DownArrow);
  disclosure_->setAccessibleName(QStringLiteral("Hide web fonts"));
  disclosure_->setToolTip(localized("Hide web fonts"));
  QObject::connect(disclosure_, &QToolButton::clicked, this, [this] { disclosureButton(); });
  layout->addWidget(disclosure_, 0, Qt::AlignLeft);

  tabs_ = new QStackedWidget(this);
  layout->addWidget(tabs_);

  auto* list = new QWidget(tabs_);
  list->setObjectName(QString::fromLatin1(kFontsListTab));
  auto* grid = new QGridLayout(list);
  grid->setContentsMargins(0, 0, 0, 0);
  categories_ = new QStandardItemModel(this);
  families_ = new QStandardItemModel(this);
  typefaces_ = new QStandardItemModel(this);
  categoryTable_ = makeList(categories_, QStringLiteral("Category"), list);
  familyTable_ = makeList(families_, QStringLiteral("Family"), list);
  typefaceTable_ = makeList(typefaces_, QStringLiteral("Typeface"), list);
  const char* titles[] = {"Category", "Family", "Typeface"};
  VLTableView* tables[] = {categoryTable_, familyTable_, typefaceTable_};
  for (int column = 0; column < 3; ++column) {
    auto* label = new QLabel(localized(titles[column]), list);
    label->adjustSize();
    grid->addWidget(label, 0, column);
    grid->addWidget(tables[column], 1, column);
  }
  tabs_->addWidget(list);

  connectionErrorField_ = new QLabel(tabs_);
  connectionErrorField_->setObjectName(QString::fromLatin1(kConnectionErrorTab));
  connectionErrorField_->setWordWrap(true);
  connectionErrorField_->setAlignment(Qt::AlignCenter);
  tabs_->addWidget(connectionErrorField_);
  badStatusField_ = new QLabel(tabs_);
  badStatusField_->setObjectName(QString::fromLatin1(kBadStatusCodeTab));
  badStatusField_->setAlignment(Qt::AlignCenter);
  tabs_->addWidget(badStatusField_);

  QObject::connect(categoryTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { categorySelectionDidChange(); });
  QObject::connect(familyTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { familySelectionDidChange(); });
  QObject::connect(typefaceTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this] { typefaceSelectionDidChange(); });

  // Registered once the widgets exist, since the delegate calls write to the labels and tables.
  manager_->setDelegate(this);
  // Row 0 is "All" from the start, so the manager's category n sits in row n + 1.
  setRows(categories_, {localized("All")});
  if (!VLGoogleFontsManager::isAvailable()) {
    connectionErrorField_->setText(localized("Web fonts are off: no API key is set."));
    selectTab(kConnectionErrorTab);
  }
}

VLFontAccessoryController::~VLFontAccessoryController() {
  // Another controller may have become the delegate since; its registration is then left alone.
  if (manager_->delegate() == this) manager_->setDelegate(nullptr);
}

void VLFontAccessoryController::selectTab(const char* identifier) {
  for (int i = 0; i < tabs_->count(); ++i)
    if (tabs_->widget(i)->objectName() == QLatin1String(identifier)) tabs_->setCurrentIndex(i);
}

std::string VLFontAccessoryController::currentTabIdentifier() const {
  return tabs_->currentWidget() ? tabs_->currentWidget()->objectName().toStdString() : std::string();
}

int VLFontAccessoryController::selectedRow(VLTableView* table) const {
  const QModelIndexList rows = table->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// Unless signals are blocked, a changed selection runs the same handlers as a click: selectFont
// relies on that, reloadCategories prevents it.
void VLFontAccessoryController::selectRow(VLTableView* table, int row) {
  const QModelIndex index = table->model()->index(row, 0);
  table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  table->scrollTo(index);
}

void VLFontAccessoryController::reloadData() {
  reloadCategories();
  reloadFamilies();
  reloadTypefaces();
}

void VLFontAccessoryController::reloadCategories() {
  // Noted before the refill, which loses the selection. It is restored by row number and not by
  // name, so it keeps its position even if the categories have changed.
  const int selected = selectedRow(categoryTable_);
  QStringList rows{localized("All")};
  if (const auto categories = manager_->availableFontCategories())
    for (const std::string& category : *categories) rows << capitalizedWords(QString::fromStdString(category));
  // Without the blocker the reselection below would run categorySelectionDidChange, which clears
  // the family and typeface choices and rebuilds filteredFonts_.
  const QSignalBlocker block(categoryTable_->selectionModel());
  setRows(categories_, rows);
  if (selected >= 0 && selected < rows.size()) selectRow(categoryTable_, selected);
}

void VLFontAccessoryController::reloadFamilies() {
  QStringList rows;
  // With "All" chosen the names come from the manager, otherwise from filteredFonts_, also when no
  // category is selected. selectedFamily looks the row up in filteredFonts_ in both cases, so the
  // manager's names have to be in the same order as that vector.
  if (selectedRow(categoryTable_) == 0) {
    if (const auto families = manager_->availableFontFamilies())
      for (const std::string& family : *families) rows << QString::fromStdString(family);
  } else if (manager_->isLoaded()) {
    for (const vl::Dictionary& item : filteredFonts_) rows << QString::fromStdString(stringOf(item, "family"));
  }
  const QSignalBlocker block(familyTable_->selectionModel());
  setRows(families_, rows);
}

// Entries that aren't strings are skipped. The typeface rows are built from this same list, so a
// row number there is an index into the result.
std::vector<std::string> VLFontAccessoryController::variantsOf(const vl::Dictionary& item) const {
  std::vector<std::string> variants;
  const auto it = item.find("variants");
  if (it != item.end() && it->second.type() == vl::Value::Type::Array)
    for (const vl::Value& v : it->second.arrayValue())
      if (v.isString()) variants.push_back(v.stringValue());
  return variants;
}

// The pointer goes into filteredFonts_ and is good until that vector is next changed; null means
// no selection or a row beyond its end.
const vl::Dictionary* VLFontAccessoryController::selectedFamily() const {
  const int row = selectedRow(familyTable_);
  if (row < 0 || row >= static_cast<int>(filteredFonts_.size())) return nullptr;
  return &filteredFonts_[static_cast<size_t>(row)];
}

void VLFontAccessoryController::reloadTypefaces() {
  QStringList rows;
  if (const vl::Dictionary* family = selectedFamily())
    for (const std::string& variant : variantsOf(*family))
      rows << QString::fromStdString(VLGoogleFontsManager::displayNameForVariantName(variant));
  const QSignalBlocker block(typefaceTable_->selectionModel());
  setRows(typefaces_, rows);
}

void VLFontAccessoryController::categorySelectionDidChange() {
  // Done while the rows still match filteredFonts_. Clearing a chosen family runs
  // familySelectionDidChange, which then finds none, empties the typefaces and downloads nothing.
  familyTable_->selectionModel()->clearSelection();
  typefaceTable_->selectionModel()->clearSelection();
  const int row = selectedRow(categoryTable_);
  filteredFonts_.clear();
  std::optional<std::string> category;
  if (row > 0) {
    // Undoes the shift of the "All" row: row 3 is entry 2. Row 0 or no selection leaves the
    // category unset for the request below.
    if (const auto categories = manager_->availableFontCategories(); categories && row - 1 < int(categories->size()))
      category = (*categories)[static_cast<size_t>(row - 1)];
  }
  if (const auto items = manager_->availableFontFamiliesForCategory(category)) filteredFonts_ = *items;
  reloadFamilies();
  reloadTypefaces();
}

void VLFontAccessoryController::familySelectionDidChange() {
  typefaceTable_->selectionModel()->clearSelection();
  reloadTypefaces();
  const vl::Dictionary* family = selectedFamily();
  if (!family) return;
  const std::vector<std::string> variants = variantsOf(*family);
  // Choosing a family fetches its first variant at once, without marking a typeface row.
  if (!variants.empty()) downloadVariant(*family, variants.front());
}

void VLFontAccessoryController::typefaceSelectionDidChange() {
  const int row = selectedRow(typefaceTable_);
  const vl::Dictionary* family = selectedFamily();
  if (row < 0 || !family) return;
  const std::vector<std::string> variants = variantsOf(*family);
  if (row < static_cast<int>(variants.size())) downloadVariant(*family, variants[static_cast<size_t>(row)]);
}

// Looks the variant up in the item's "files" table, which leads from variant name to address. A
// missing table, a missing variant or an address that isn't a string ends quietly with no
// download.
void VLFontAccessoryController::downloadVariant(const vl::Dictionary& item, const std::string& variant) {
  const auto files = item.find("files");
  if (files == item.end() || !files->second.isDictionary()) return;
  const auto& table = files->second.dictionaryValue();
  const auto file = table.find(variant);
  if (file == table.end() || !file->second.isString()) return;
  downloadFontWithPath(file->second.stringValue());
}

void VLFontAccessoryController::downloadFontWithPath(const std::string& address) {
  if (address.empty()) return;
  downloader_->downloadFontWithPath(QString::fromStdString(address));
}

void VLFontAccessoryController::selectFont(const QFont& font) {
  selectFont(vl::postScriptNameOfFont(font), QFontInfo(font).family().toStdString());
}

void VLFontAccessoryController::selectFont(const std::string& postScriptName, const std::string& familyName) {
  const size_t dash = postScriptName.find('-');
  // The face is what follows the first dash: "OpenSans-BoldItalic" gives "BoldItalic", and a name
  // without a dash counts as "Regular".
  const std::string face = dash == std::string::npos ? std::string("Regular") : postScriptName.substr(dash + 1);
  const std::string family = QString::fromStdString(familyName).trimmed().toStdString();
  int found = -1;
  if (!family.empty())
    for (size_t i = 0; i < filteredFonts_.size(); ++i)
      if (equalsIgnoringCase(stringOf(filteredFonts_[i], "family"), family)) {
        found = static_cast<int>(i);
        break;
      }
  if (found < 0) {
    familyTable_->selectionModel()->clearSelection();
    typefaceTable_->selectionModel()->clearSelection();
    return;
  }
  // The family has to come first: its handler fills the typeface rows that the loop below selects
  // from. A changed family also starts the download of its first variant, and a newly selected
  // typeface then asks for its own file.
  selectRow(familyTable_, found);
  const std::string variant = VLGoogleFontsManager::faceNameToVariantName(face);
  const std::vector<std::string> variants = variantsOf(filteredFonts_[static_cast<size_t>(found)]);
  for (size_t i = 0; i < variants.size(); ++i)
    if (equalsIgnoringCase(variants[i], variant)) {
      selectRow(typefaceTable_, static_cast<int>(i));
      break;
    }
}

void VLFontAccessoryController::disclosureButton() {
  if (!disableGoogleFontsView_) return;
  // The click has just toggled the checkable button; this leaves it checked whichever way it went.
  // setChecked doesn't emit clicked, so the handler isn't entered again.
  disclosure_->setChecked(true);
  disableGoogleFontsView_(this);
}

void VLFontAccessoryController::googleFontsManagerDidLoadFonts(VLGoogleFontsManager*) {
  selectTab(kFontsListTab);
  // Filled before the reloads, as reloadFamilies reads it. When the manager has nothing to give,
  // the previous vector is kept.
  if (const auto items = manager_->availableFontFamiliesForCategory(std::nullopt)) filteredFonts_ = *items;
  reloadCategories();
  reloadFamilies();
}

void VLFontAccessoryController::googleFontsManagerConnectionError(VLGoogleFontsManager*,
                                                                  const std::string& description) {
  // Shares its label and page with googleFontsManagerDidReceiveErrorDescription, so the later
  // message replaces the earlier one.
  connectionErrorField_->setText(QString::fromStdString(description));
  selectTab(kConnectionErrorTab);
}

void VLFontAccessoryController::googleFontsManagerDidReceiveBadStatusCode(VLGoogleFontsManager*, int statusCode) {
  badStatusField_->setText(QStringLiteral("%1: %2").arg(localized("HTTP Bad Status Code")).arg(statusCode));
  selectTab(kBadStatusCodeTab);
}

void VLFontAccessoryController::googleFontsManagerDidReceiveErrorDescription(VLGoogleFontsManager*,
                                                                             const std::string& text) {
  connectionErrorField_->setText(QString::fromStdString(text));
  selectTab(kConnectionErrorTab);
}
