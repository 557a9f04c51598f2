// A rich text field that reports every paste it receives: one JSON line per
// paste with the offered formats, the HTML, the plain text and the time in
// milliseconds since the epoch, appended to the file named as the first
// argument. The window's title is the second argument ("Einfügeziel" unless
// given), so a test can tell several of them apart.

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTextEdit>

#include <cstdio>

namespace
{

class ReportingTextEdit : public QTextEdit
{
public:
    explicit ReportingTextEdit(QString report_path) : report_path_(std::move(report_path)) {}

protected:
    void insertFromMimeData(const QMimeData* source) override
    {
        QJsonObject paste{
            {"at_ms", QDateTime::currentMSecsSinceEpoch()},
            {"formats", QJsonArray::fromStringList(source->formats())},
            {"html", source->hasHtml() ? source->html() : QString()},
            {"text", source->text()},
        };
        QTextEdit::insertFromMimeData(source);
        QFile report(report_path_);
        if (report.open(QIODevice::Append)) {
            report.write(QJsonDocument(paste).toJson(QJsonDocument::Compact) + "\n");
            report.close();
        }
    }

private:
    QString report_path_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: paste_target REPORT_FILE [TITLE]\n");
        return 2;
    }
    ReportingTextEdit field(QString::fromLocal8Bit(argv[1]));
    field.setWindowTitle(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Einfügeziel"));
    field.resize(520, 260);
    field.setStyleSheet("QTextEdit { font-size: 16px; }");
    field.show();
    return QApplication::exec();
}
