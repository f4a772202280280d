// A file manager's folder window, as a second X client: a small window low
// at the screen's right that takes a drop of files (text/uri-list) and
// copies each into the folder named on the command line under its own
// name, as a file manager does. After the first drop it prints the names
// it copied, one a line, and ends.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {

// The folder's area, inside the window (as a file manager's view is).
class DropArea : public QLabel {
 public:
  DropArea(QString folder, QWidget* parent) : QLabel(folder, parent), folder_(std::move(folder)) {
    setAcceptDrops(true);
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      const QString name = QFileInfo(url.toLocalFile()).fileName();
      const QString target = folder_ + QLatin1Char('/') + name;
      QFile::remove(target);
      if (QFile::copy(url.toLocalFile(), target)) std::printf("%s\n", name.toLocal8Bit().constData());
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    std::fflush(stdout);
    QTimer::singleShot(200, qApp, &QApplication::quit);
  }

 private:
  QString folder_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: uri_drop_target FOLDER\n");
    return 2;
  }
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("uri-drop-target"));
  window.setGeometry(1200, 600, 240, 180);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new DropArea(QString::fromLocal8Bit(argv[1]), &window));
  window.show();
  return application.exec();
}
