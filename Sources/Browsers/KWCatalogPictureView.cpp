/*
 * Shows picture groups as a tree above a grid of their pictures. A reload of the media library
 * rebuilds the tree, and a change of selection looks up the chosen groups and gathers their
 * pictures on a worker thread. The result is posted back to the application's thread, which alone
 * touches the widgets. An index path stored on each row links the tree to the library, and a load
 * number in Shared decides whose pictures may reach the grid. Choosing another custom folder
 * starts the cycle again with a reload.
 */
#include "Browsers/KWCatalogPictureView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMetaObject>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <mutex>
#include <thread>

#include "Browsers/KWActionCell.h"
#include "Browsers/VLEmptyStateLine.h"
#include "Browsers/VLPictCatalog.h"
#include "Controls/VLBackgroundView.h"
#include "Controls/VLSkin.h"
#include "Controls/VLSplitView.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Log.h"

namespace {

// One above Qt::UserRole, which already holds the go-to mark in the second column.
constexpr int kIndexPathRole = Qt::UserRole + 1;

QString kw(const char* key) { return QString::fromStdString(vl::Bundle::mainBundle().localizedString(key, {}, "kw")); }

// One opener for the whole process, made on first use. While it is empty, openCustomFolderInFinder
// uses the desktop's own service.
KWCatalogPictureView::FolderOpener& folderOpener() {
  static KWCatalogPictureView::FolderOpener opener;
  return opener;
}
KWCatalogPictureView::FolderChooser& folderChooser() {
  static KWCatalogPictureView::FolderChooser chooser;
  return chooser;
}

// The icon of a group: the bundle's picture of its icon name, else the
// style's folder pictures.
QIcon groupIcon(const KWMediaGroup& group, const QStyle* style) {
  std::string name = KWMediaLibraryController::groupIconName(group);
  if (name.empty()) name = "media_aperture_library_album";
  const QImage image = VLSkin::image(QString::fromStdString(name));
  if (!image.isNull()) return QIcon(QPixmap::fromImage(image));
  if (!style) return {};
  if (name == "media_custom_folder") return style->standardIcon(QStyle::SP_DirOpenIcon);
  if (name == "media_photos") return style->standardIcon(QStyle::SP_DirHomeIcon);
  return style->standardIcon(QStyle::SP_DirIcon);
}

// Reads column 0 whichever cell is given, so a click on the mark finds the same group as one on
// the name. The path {0, 2} means the third child of the first top group; an index without stored
// data gives an empty path.
std::vector<size_t> indexPathOf(const QModelIndex& index) {
  std::vector<size_t> path;
  for (const QVariant& v : index.sibling(index.row(), 0).data(kIndexPathRole).toList()) path.push_back(v.toULongLong());
  return path;
}

}  // namespace

// Held through shared_ptr by the view and by each worker thread, so a worker that outlives the
// view still has valid flags and a valid mutex.
struct KWCatalogPictureView::Shared {
  std::atomic<bool> abort{false};
  // Held by the running gathering: gatherings run one at a time.
  std::mutex gathering;
  // The number of the latest load. A worker whose own number differs has been overtaken and must
  // not show anything.
  std::atomic<uint64_t> newest{0};
};

void KWCatalogPictureView::setFolderOpener(FolderOpener opener) { folderOpener() = std::move(opener); }
void KWCatalogPictureView::setFolderChooser(FolderChooser chooser) { folderChooser() = std::move(chooser); }
QString KWCatalogPictureView::customFolderToolTip() { return kw("Show custom folder pictures in the Finder."); }

KWCatalogPictureView::KWCatalogPictureView(QWidget* parent) : QWidget(parent), shared_(std::make_shared<Shared>()) {
  setObjectName(QStringLiteral("ImportPicture"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  containerView_ = new VLBackgroundView(this);
  containerView_->setBackgroundColor(VLSkin::sharpContentViewColor());
  containerView_->setMouseDownCanMoveWindow(false);
  layout->addWidget(containerView_);
  auto* inner = new QVBoxLayout(containerView_);
  inner->setContentsMargins(0, 0, 0, 0);

  splitView_ = new VLSplitView(Qt::Vertical, containerView_);
  splitView_->setChildrenCollapsible(false);
  inner->addWidget(splitView_);

  outline_ = new QTreeView(splitView_);
  outline_->setObjectName(QStringLiteral("catalogPictureOutlineView"));
  outline_->setAccessibleName(kw("Photo Groups"));
  outline_->setHeaderHidden(true);
  outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  outline_->setSelectionBehavior(QAbstractItemView::SelectRows);
  outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outline_->setFrameShape(QFrame::NoFrame);
  outline_->setAttribute(Qt::WA_MacShowFocusRect, false);
  outline_->setContextMenuPolicy(Qt::CustomContextMenu);
  outline_->setMouseTracking(true);
  QPalette colours = outline_->palette();
  colours.setColor(QPalette::Base, VLSkin::sharpBackgroundViewColor());
  colours.setColor(QPalette::Window, VLSkin::sharpBackgroundViewColor());
  colours.setColor(QPalette::Text, VLSkin::sharpTextColor());
  colours.setColor(QPalette::Highlight, VLSkin::sharpSelectionColor());
  colours.setColor(QPalette::HighlightedText, Qt::white);
  outline_->setPalette(colours);
  outlineModel_ = new QStandardItemModel(0, 2, this);
  outlineModel_->setHorizontalHeaderLabels({QString::fromLatin1(kNameColumn), QString::fromLatin1(kMarkColumn)});
  outline_->setModel(outlineModel_);
  outline_->header()->setStretchLastSection(false);
  outline_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  outline_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  outline_->header()->resizeSection(1, 24);
  nameCell_ = new KWTextImageCell(outline_);
  nameCell_->setParagraphStyle(&captionStyle_);
  outline_->setItemDelegateForColumn(0, nameCell_);
  markCell_ = new KWActionCell(outline_);
  markCell_->setParentCatalog(this);
  outline_->setItemDelegateForColumn(1, markCell_);
  // Must come after setModel, which gives the tree a new selection model; a connection made
  // earlier would listen to the old one.
  connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { outlineViewSelectionDidChange(); });
  // Return on the mark of the custom-folder row works as its button.
  connect(outline_, &QTreeView::activated, this, [this](const QModelIndex& index) {
    if (index.column() == 1 && index.data(Qt::UserRole).toString() == QLatin1String(KWActionCell::kGotoCustomFolder))
      openCustomFolderInFinder();
  });
  connect(outline_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { showContextMenu(p); });

  // A child of the viewport and in no layout, so it floats over the rows and placeProgress has to
  // position it.
  progress_ = new QProgressBar(outline_->viewport());
  progress_->setObjectName(QStringLiteral("catalogPictureOutlineViewProgress"));
  progress_->setAccessibleName(kw("Loading"));
  // Equal limits turn the bar into a busy indicator without a percentage.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedSize(64, 8);
  progress_->hide();

  matrixScroll_ = new QScrollArea(splitView_);
  matrixScroll_->setFrameShape(QFrame::NoFrame);
  // The grid keeps its own size instead of being stretched to the viewport, so resizeEvent has to
  // tell it about the new space.
  matrixScroll_->setWidgetResizable(false);
  matrixScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette gridColours = matrixScroll_->palette();
  gridColours.setColor(QPalette::Window, VLSkin::sharpContentViewColor());
  matrixScroll_->setPalette(gridColours);
  // Made without a parent; setWidget below hands it over to the scroll area.
  matrix_ = new VLPictCatalog;
  matrix_->setAccessibleName(kw("Photos"));
  matrixScroll_->setWidget(matrix_);
  // Over the grid while the chosen groups hold no pictures.
  new VLEmptyStateLine(
      kw("No photos to show. Choose a picture folder with the folder mark of the custom folder row, "
         "or put pictures into your Pictures folder."),
      matrixScroll_->viewport());
  // The order fixes the splitter indices: 0 is the tree and 1 the grid, as the stretch factors and
  // sizes below expect.
  splitView_->addWidget(outline_);
  splitView_->addWidget(matrixScroll_);
  splitView_->setStretchFactor(0, 1);
  splitView_->setStretchFactor(1, 2);
  splitView_->setSizes({160, 320});
  splitView_->setColorOfDivider(Qt::black);

  // This installs a library but reads nothing yet; the tree stays empty until setDocument or
  // loadMediaLibrary starts a reload.
  setMediaLibraryController(std::make_shared<KWMediaLibraryController>());
}

// The worker threads are detached and not waited for. The flag asks a running gathering to stop,
// and the raised number makes waiting ones skip their work.
KWCatalogPictureView::~KWCatalogPictureView() {
  shared_->abort = true;
  shared_->newest.fetch_add(1);
  if (model_) model_->setDelegate(nullptr);
}

// Does not reload: rows already in the tree keep their paths into the previous library until
// loadMediaLibrary has run. With a null controller, reloads and selection changes return early.
void KWCatalogPictureView::setMediaLibraryController(std::shared_ptr<KWMediaLibraryController> controller) {
  if (model_) model_->setDelegate(nullptr);
  model_ = std::move(controller);
}

bool KWCatalogPictureView::abortCatalogPictureMatrixLoading() const { return shared_->abort.load(); }
void KWCatalogPictureView::setAbortCatalogPictureMatrixLoading(bool abort) { shared_->abort = abort; }

void KWCatalogPictureView::setDocument(const void* document) {
  // Just the pointer is compared, so setting the same document again costs no reload.
  if (document == document_) return;
  document_ = document;
  loadMediaLibrary();
}

// --- the tree ------------------------------------------------------------------------------

void KWCatalogPictureView::loadMediaLibrary() {
  if (!model_) return;
  startProgress();
  ++pendingTree_;
  QPointer<KWCatalogPictureView> self(this);
  // The view may be gone when the reload ends, hence the QPointer. The callback changes widgets,
  // so it has to arrive on the view's thread.
  model_->reloadInBackground([self] {
    if (!self) return;
    // Set to zero and not counted down: after two calls, the first callback already settles both,
    // and a second one cannot push the count below zero.
    self->pendingTree_ = 0;
    self->stopProgress();
    self->rebuildOutline();
  });
}

void KWCatalogPictureView::startProgress() {
  // Placed anew each time, because dragging the splitter changes the tree's size without a
  // resizeEvent of this view.
  placeProgress();
  progress_->show();
  progress_->raise();
}

void KWCatalogPictureView::stopProgress() { progress_->hide(); }

void KWCatalogPictureView::placeProgress() {
  const QSize area = outline_->viewport()->size();
  // In a viewport of 300 by 160, the bar of 64 by 8 goes to (118, 76).
  progress_->move((area.width() - progress_->width()) / 2, (area.height() - progress_->height()) / 2);
}

void KWCatalogPictureView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeProgress();
  const QSize grid = matrixScroll_->viewport()->size();
  matrix_->fitMatrixWithSize(QSizeF(grid), QSizeF(matrix_->size()), true);
}

// Adds one row per group and calls itself for the children. A null parentItem means the top level;
// otherwise it must point to the QStandardItem of the parent's name column.
void KWCatalogPictureView::appendGroups(const KWMediaGroup::Groups& groups, const std::vector<size_t>& parentPath,
                                        void* parentItem) {
  auto* parent = static_cast<QStandardItem*>(parentItem);
  for (size_t i = 0; i < groups.size(); ++i) {
    const std::shared_ptr<KWMediaGroup>& group = groups[i];
    // A null group gets no row, yet i still counts it, so the stored paths keep matching the
    // library's own positions.
    if (!group) continue;
    std::vector<size_t> path = parentPath;
    path.push_back(i);
    QVariantList stored;
    for (size_t p : path) stored << QVariant::fromValue<qulonglong>(p);
    auto* name = new QStandardItem(groupIcon(*group, style()), QString::fromStdString(group->name()));
    name->setData(stored, kIndexPathRole);
    name->setToolTip(QString());
    auto* mark = new QStandardItem();
    if (group->mediaSourceIdentifier() == KWMediaLibraryController::kCustomFolderIdentifier)
      mark->setData(QString::fromLatin1(KWActionCell::kGotoCustomFolder), Qt::UserRole);
    mark->setData(stored, kIndexPathRole);
    mark->setAccessibleText(kw("Show custom folder pictures in the Finder."));
    QList<QStandardItem*> row{name, mark};
    if (parent)
      parent->appendRow(row);
    else
      outlineModel_->appendRow(row);
    // Children hang on the name item, since a tree view shows just the children of column 0.
    appendGroups(group->childGroups(), path, name);
  }
}

void KWCatalogPictureView::rebuildOutline() {
  // Removing rows changes the selection, and the handler would then overwrite the library's
  // selection with what is left. The flag silences it, and the paths are copied before the rows
  // go.
  rebuilding_ = true;
  const std::vector<KWMediaLibraryController::IndexPath> selection = model_->selectionIndexPaths();
  outlineModel_->removeRows(0, outlineModel_->rowCount());
  appendGroups(model_->mediaGroupsTree(), {}, nullptr);
  outline_->expandToDepth(0);
  // The model's selection, where the tree still has those rows.
  QItemSelection rows;
  QModelIndex first;
  for (const auto& path : selection) {
    QModelIndex index;
    for (size_t i : path) {
      index = outlineModel_->index(int(i), 0, index);
      // Stopping here matters: an invalid index stands for the root, so the next step would start
      // again at the top level and could pick an unrelated row. The whole path is dropped instead.
      if (!index.isValid()) break;
      outline_->expand(index.parent());
    }
    if (!index.isValid()) continue;
    if (!first.isValid()) first = index;
    // Both columns are selected by hand, because a selection made through the selection model is
    // not widened to whole rows, and selectedRows reports a row when all its columns are selected.
    rows.select(index, index.sibling(index.row(), 1));
  }
  // Cleared before the selection is restored, so that the signal from select loads the pictures
  // once, for the complete selection.
  rebuilding_ = false;
  outline_->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves just the current index; a selecting flag could replace the rows restored above.
  if (first.isValid()) outline_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
  // Selecting nothing in an already empty selection sends no signal, so the handler is called
  // directly to update the library's selection and empty the grid.
  if (rows.isEmpty()) outlineViewSelectionDidChange();
}

std::shared_ptr<KWMediaGroup> KWCatalogPictureView::groupAtIndex(const QModelIndex& index) const {
  if (!index.isValid() || !model_) return nullptr;
  return model_->groupAtIndexPath(indexPathOf(index));
}

// Looks through all levels and stops at the first hit, so of several groups with the same name the
// first one found wins. An empty tree gives an invalid index.
QModelIndex KWCatalogPictureView::indexOfGroupNamed(const std::string& name) const {
  const QModelIndexList found = outlineModel_->match(outlineModel_->index(0, 0), Qt::DisplayRole,
                                                     QString::fromStdString(name), 1,
                                                     Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? QModelIndex() : found.front();
}

// --- the pictures --------------------------------------------------------------------------

void KWCatalogPictureView::outlineViewSelectionDidChange() {
  if (rebuilding_ || !model_) return;
  KWMediaGroup::Groups groups;
  std::vector<KWMediaLibraryController::IndexPath> paths;
  for (const QModelIndex& row : outline_->selectionModel()->selectedRows(0)) {
    // Rows whose group the library no longer finds are left out of both lists. An empty result
    // still goes on to loadPictures, which clears the grid.
    if (std::shared_ptr<KWMediaGroup> group = groupAtIndex(row)) {
      groups.push_back(std::move(group));
      paths.push_back(indexPathOf(row));
    }
  }
  model_->setSelectionIndexPaths(std::move(paths));
  outline_->viewport()->update();
  loadPictures(std::move(groups));
}

void KWCatalogPictureView::loadPictures(KWMediaGroup::Groups groups) {
  // A gathering still running stops at its next group; its result is dropped.
  shared_->abort = true;
  // fetch_add returns the old value, so with newest at 4 this load becomes number 5.
  const uint64_t number = shared_->newest.fetch_add(1) + 1;
  ++pendingPictures_;
  QPointer<KWCatalogPictureView> self(this);
  std::shared_ptr<Shared> shared = shared_;
  // The worker gets its own copies and never looks into self; the QPointer is tested later, on the
  // application's thread.
  std::thread([self, shared, number, groups = std::move(groups)] {
    KWMediaGroup::Objects pictures;
    bool complete = false;
    {
      std::lock_guard lock(shared->gathering);
      // Quick selections queue up at the mutex. If 5 is running while 6 and 7 wait, 6 sees that
      // newest is 7 and gathers nothing.
      if (shared->newest.load() == number) {
        // Reset under the lock, when the previous gathering has ended; an earlier reset would let
        // that one run on.
        shared->abort = false;
        // An exception leaving the thread's function would end the program. Here it leaves
        // complete false, so the grid keeps its present pictures.
        try {
          pictures = KWMediaLibraryController::loadMediaObjectsForGroups(groups, &shared->abort);
          complete = !shared->abort.load();
        } catch (const std::exception& e) {
          VLLog("Photo browser: gathering the pictures failed: %s", e.what());
        }
      }
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Posted to the application object and not to the view, which may already be deleted. The
    // queued call runs on the application's thread, where self can be tested and used.
    QMetaObject::invokeMethod(
        app,
        [self, shared, number, complete, pictures = std::move(pictures)] {
          if (!self) return;
          // Counted down before the checks, because dropped and failed loads post here too and
          // must not stay pending.
          --self->pendingPictures_;
          // A newer selection is loading: this one's pictures are dropped.
          if (!complete || shared->newest.load() != number) return;
          VLPictCatalog* grid = self->matrix_;
          grid->clearMatrix();
          grid->changeBySearch(pictures, VLPictCatalog::kMediaObjectsKind);
          VLEmptyStateLine::of(self->matrixScroll_->viewport())->setAreaEmpty(pictures.empty());
          self->matrixScroll_->horizontalScrollBar()->setValue(0);
          self->matrixScroll_->verticalScrollBar()->setValue(0);
        },
        Qt::QueuedConnection);
  }).detach();
}

// --- the custom folder ---------------------------------------------------------------------

bool KWCatalogPictureView::isCustomFolderRowSelected() const {
  const QModelIndex current = outline_->selectionModel()->currentIndex();
  QModelIndexList rows = outline_->selectionModel()->selectedRows(0);
  if (current.isValid() && outline_->selectionModel()->isRowSelected(current.row(), current.parent()))
    rows.prepend(current.sibling(current.row(), 0));
  for (const QModelIndex& row : rows) {
    const std::shared_ptr<KWMediaGroup> group = groupAtIndex(row);
    if (group && group->mediaSourceIdentifier() == KWMediaLibraryController::kCustomFolderIdentifier) return true;
  }
  return false;
}

// True means that the custom folder row was selected, not that a folder was shown: a cancelled
// chooser and a failed opening, which is just logged, return true as well.
bool KWCatalogPictureView::openCustomFolderInFinder() {
  if (!isCustomFolderRowSelected()) return false;
  const std::optional<std::string> folder = KWMediaLibraryController::lastCutomFolderURL();
  // A folder that was never set, or is no longer a directory, leads to the chooser instead.
  if (!folder || !QFileInfo(QString::fromStdString(*folder)).isDir()) {
    chooseCustomFolder();
    return true;
  }
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(*folder));
  const bool opened = folderOpener() ? folderOpener()(url) : QDesktopServices::openUrl(url);
  if (!opened) VLLog("Photo browser: the file manager could not show %s", folder->c_str());
  return true;
}

bool KWCatalogPictureView::chooseCustomFolder() {
  const std::optional<std::string> current = KWMediaLibraryController::lastCutomFolderURL();
  const QString start = current ? QString::fromStdString(*current) : QDir::homePath();
  std::optional<QString> chosen;
  if (folderChooser()) {
    chosen = folderChooser()(this, start);
  } else {
    QFileDialog dialog(window(), kw("Choose folder"), start);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::Accept, kw("Choose"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) chosen = dialog.selectedFiles().front();
  }
  // Cancelling leaves the stored folder and the tree as they were, and an empty answer counts as
  // cancelling.
  if (!chosen || chosen->isEmpty()) return false;
  // Stored before the reload starts, because that runs in the background and may look for the
  // folder at once.
  KWMediaLibraryController::setLastCustomFolderURL(chosen->toStdString());
  loadMediaLibrary();
  return true;
}

void KWCatalogPictureView::showContextMenu(const QPoint& point) {
  const QModelIndex index = outline_->indexAt(point);
  const std::shared_ptr<KWMediaGroup> group = groupAtIndex(index);
  if (!group || group->mediaSourceIdentifier() != KWMediaLibraryController::kCustomFolderIdentifier) return;
  // Also selects the row, which openCustomFolderInFinder demands before it does anything.
  outline_->setCurrentIndex(index);
  QMenu menu(this);
  menu.addAction(kw("Choose folder"), this, [this] { chooseCustomFolder(); });
  QAction* show = menu.addAction(customFolderToolTip(), this, [this] { openCustomFolderInFinder(); });
  // Needs just a stored folder, not an existing one; if the folder has vanished, the action opens
  // the chooser.
  show->setEnabled(KWMediaLibraryController::lastCutomFolderURL().has_value());
  menu.exec(outline_->viewport()->mapToGlobal(point));
}
