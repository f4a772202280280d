// dropsink: another program's window that takes drops, for the tests of a
// drag out of the suite's windows on a real X server (XDND between two
// processes). It shows one window titled by its first argument; each drop
// is accepted as a copy and every format of it listed in the wanted ones
// ("text/x-vcard", "text/uri-list", "text/plain" by default) is written to
// <folder>/<n>.<format with '/' as '_'>, then <folder>/<n>.done marks the
// drop as complete.
//
//   dropsink <title> <folder> [mime type ...]
//
// It ends when it is terminated.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QStringList>

namespace {

class DropSink : public QLabel {
 public:
  DropSink(QString folder, QStringList wanted) : folder_(std::move(folder)), wanted_(std::move(wanted)) {
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setText("Drop here");
  }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override { Answer(*event); }
  void dragMoveEvent(QDragMoveEvent* event) override { Answer(*event); }
  void dropEvent(QDropEvent* event) override {
    const QMimeData* data = event->mimeData();
    const QString base = folder_ + "/" + QString::number(drops_++);
    for (const QString& format : wanted_) {
      if (!data->hasFormat(format)) continue;
      QFile file(base + "." + QString(format).replace('/', '_'));
      if (file.open(QIODevice::WriteOnly)) file.write(data->data(format));
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    QFile done(base + ".done");
    (void)done.open(QIODevice::WriteOnly);
  }

 private:
  void Answer(QDropEvent& event) {
    for (const QString& format : wanted_) {
      if (event.mimeData()->hasFormat(format)) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
        return;
      }
    }
    event.ignore();
  }

  QString folder_;
  QStringList wanted_;
  int drops_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 3) return 2;
  QStringList wanted;
  for (int i = 3; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);
  if (wanted.isEmpty()) wanted = {"text/x-vcard", "text/uri-list", "text/plain"};
  DropSink sink(QString::fromLocal8Bit(argv[2]), wanted);
  sink.setWindowTitle(QString::fromLocal8Bit(argv[1]));
  sink.resize(300, 200);
  sink.move(700, 100);
  sink.show();
  return app.exec();
}
