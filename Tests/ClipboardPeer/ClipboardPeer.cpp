// Another program on the same display's clipboard, built on Qt alone: it
// writes the PNG and PDF forms and the layer data it finds on the clipboard
// into the folder given, then offers a PNG of its own (a 64 x 32 picture, its left half
// blue, its right half yellow), prints "ready" and serves it until a line
// "quit" or the end of its standard input.
//
//   clipboard_peer FOLDER
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {

bool writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ownPicture() {
  QImage picture(64, 32, QImage::Format_ARGB32);
  picture.fill(QColor(0, 0, 255));
  for (int y = 0; y < 32; ++y)
    for (int x = 32; x < 64; ++x) picture.setPixelColor(x, y, QColor(255, 255, 0));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: clipboard_peer FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QMimeData* found = clipboard->mimeData();
  if (!found) {
    std::fprintf(stderr, "no clipboard data\n");
    return 1;
  }
  if (!writeFile(folder + "/formats.txt", found->formats().join('\n').toUtf8()) ||
      !writeFile(folder + "/found.png", found->data(QStringLiteral("image/png"))) ||
      !writeFile(folder + "/found.pdf", found->data(QStringLiteral("application/pdf"))) ||
      !writeFile(folder + "/found-layers.plist",
                 found->data(QStringLiteral("application/x-vellora3-VelloraLayerPboardType")))) {
    std::fprintf(stderr, "cannot write into %s\n", argv[1]);
    return 1;
  }

  auto* own = new QMimeData;
  own->setData(QStringLiteral("image/png"), ownPicture());
  clipboard->setMimeData(own);
  QGuiApplication::processEvents();
  std::printf("ready\n");
  std::fflush(stdout);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[64];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 || QByteArray(buffer, static_cast<int>(n)).contains("quit")) app.quit();
  });
  return app.exec();
}
