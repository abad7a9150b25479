/*
 * Delays a paste until its SVG pictures have been prepared on a pool thread. readAhead() stores a
 * job on the main thread and starts the worker, which reads and prepares the pictures and then
 * queues finish() back to the main thread. There the job is looked up by its number, its paste
 * runs and the prepared pictures are released. The job table stays on the main thread and needs no
 * lock; the worker hook is shared between threads and has one.
 */
#include "Canvas/VLViewPictureReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Canvas/VLView.h"
#include "Canvas/VLViewDragDestination.h"
#include "Canvas/VLViewPasteboard.h"
#include "Geometry/SVG/VLSVGImageRep.h"

namespace VLViewPictureReader {

namespace {

// A paste waiting for its pictures; kept and used on the main thread only.
struct Job {
  // Becomes null when the canvas is destroyed, which is how finish() knows to drop the paste.
  QPointer<VLView> view;
  std::unique_ptr<QMimeData> data;
  Paste paste;
};

std::map<int, Job>& jobs() {
  static std::map<int, Job> waiting;
  return waiting;
}

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<void()>& workerHook() {
  static std::function<void()> hook;
  return hook;
}

bool isSVGFile(const QString& path) { return QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0; }

vl::Data dataOf(const QByteArray& bytes) { return vl::Data(bytes.begin(), bytes.end()); }

// Runs on the worker: reads the files, prepares every picture.
std::vector<vl::Data> preparePictures(const std::vector<QByteArray>& pictures, const QStringList& files) {
  {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> lock(hookMutex());
      // The hook is copied under the lock and called outside it, so a hook that blocks the worker
      // does not also block setWorkerHook().
      hook = workerHook();
    }
    if (hook) hook();
  }
  std::vector<vl::Data> prepared;
  for (const QByteArray& bytes : pictures) prepared.push_back(dataOf(bytes));
  for (const QString& path : files) {
    // A missing file has size 0 and fails to open, so it is skipped like one above the limit.
    QFile file(path);
    // What is too large to read ahead is read, or refused, by the paste itself.
    if (file.size() > VLViewPasteboard::kMaxPayloadBytes || !file.open(QIODevice::ReadOnly)) continue;
    prepared.push_back(dataOf(file.readAll()));
  }
  for (const vl::Data& data : prepared) VLSVGImageRep::prepare(data);
  return prepared;
}

void finish(int id, const std::vector<vl::Data>& prepared) {
  auto found = jobs().find(id);
  if (found != jobs().end()) {
    Job job = std::move(found->second);
    // The job leaves the table before its paste runs, so pendingCount() no longer counts it and a
    // paste that starts another read finds the table in a settled state.
    jobs().erase(found);
    if (job.view) job.paste(*job.view, *job.data);
  }
  // Done even when the canvas is gone, so each prepare() on the worker is matched by a release
  // here.
  for (const vl::Data& data : prepared) VLSVGImageRep::forgetPrepared(data);
}

}  // namespace

bool readAhead(VLView& view, const QMimeData& data, Paste paste) {
  std::vector<QByteArray> pictures;
  const QString svgType = QStringLiteral("image/svg+xml");
  if (data.hasFormat(svgType)) {
    // Empty or oversized data is not read ahead. If no SVG file comes with it, the answer is false
    // and the caller pastes directly.
    QByteArray bytes = data.data(svgType);
    if (!bytes.isEmpty() && bytes.size() <= VLViewPasteboard::kMaxPayloadBytes) pictures.push_back(std::move(bytes));
  }
  QStringList files;
  for (const QString& path : VLViewDragDestination::droppedFilePaths(data))
    if (isSVGFile(path)) files.append(path);
  if (pictures.empty() && files.isEmpty()) return false;

  // The pasteboard as it is now: a later copy must not change what lands.
  auto copy = std::make_unique<QMimeData>();
  for (const QString& format : data.formats()) copy->setData(format, data.data(format));
  static int lastId = 0;
  // Unique for each read, so pastes that finish out of order still find their own job.
  const int id = ++lastId;
  jobs()[id] = Job{QPointer<VLView>(&view), std::move(copy), std::move(paste)};
  QCoreApplication* application = QCoreApplication::instance();
  QThreadPool::globalInstance()->start([id, pictures = std::move(pictures), files, application] {
    std::vector<vl::Data> prepared = preparePictures(pictures, files);
    // The application object serves as the context because it lives on the main thread and, unlike
    // the canvas, is not tied to one window.
    QMetaObject::invokeMethod(
        application, [id, prepared = std::move(prepared)] { finish(id, prepared); }, Qt::QueuedConnection);
  });
  return true;
}

int pendingCount() { return static_cast<int>(jobs().size()); }

void setWorkerHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(hookMutex());
  workerHook() = std::move(hook);
}

}  // namespace VLViewPictureReader
