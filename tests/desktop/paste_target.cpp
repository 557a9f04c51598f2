// A rich text field that reports every paste it receives: one JSON line per
// paste with the offered formats, the HTML, the plain text and the time in
// milliseconds since the epoch, appended to the file named as the first
// argument. The window's title is the second argument ("Einfügeziel" unless
// given), so a test can tell several of them apart. The field's plain text
// and the caret's position are kept, as one JSON object, in the report file's
// name followed by ".content", rewritten on every change.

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
    explicit ReportingTextEdit(QString report_path) : report_path_(std::move(report_path))
    {
        connect(this, &QTextEdit::textChanged, this, &ReportingTextEdit::write_content);
        connect(this, &QTextEdit::cursorPositionChanged, this, &ReportingTextEdit::write_content);
    }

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
    void write_content()
    {
        const QJsonObject content{{"text", toPlainText()}, {"cursor", textCursor().position()}};
        QFile file(report_path_ + ".content");
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(content).toJson(QJsonDocument::Compact));
    }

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
