// A file manager's part in a drop, for the tests: a small window that, when
// pressed, drags the files named on its command line as a text/uri-list and
// prints what the target did with them ("copy", "ignore" ...), then ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls)) {
        setWindowTitle("qvc drag source");
        setFixedSize(120, 80);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* mime = new QMimeData;
        mime->setUrls(m_urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("%s\n", action == Qt::CopyAction   ? "copy"
                            : action == Qt::LinkAction ? "link"
                            : action == Qt::MoveAction ? "move"
                                                       : "ignore");
        std::fflush(stdout);
        QApplication::quit();
    }

private:
    QList<QUrl> m_urls;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (const QString& file : QApplication::arguments().mid(1))
        urls << QUrl::fromLocalFile(file);
    DragSource source(urls);
    source.show();
    return QApplication::exec();
}
