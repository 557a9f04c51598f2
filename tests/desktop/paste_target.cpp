// A rich text field that reports every paste it receives: one JSON line per
// paste with the offered formats, the HTML, the plain text and the time in
// milliseconds since the epoch, appended to the file named as the first
// argument. The window's title is the second argument ("Einfügeziel" unless
// given), so a test can tell several of them apart. The field's plain text
// and the caret's position are kept, as one JSON object, in the report file's
// name followed by ".content", rewritten on every change.
//
// Environment:
//   PASTE_TARGET_KEYS   a file that gets one JSON line per key pressed in the
//                       field (modifier keys alone are left out), e.g.
//                       {"key":"Ctrl+V"}
//   PASTE_TARGET_CLASS  the window class (WM_CLASS) to carry, a terminal's
//                       ("konsole"); the field then behaves as a terminal: it
//                       pastes on Ctrl+Shift+V only, and Ctrl+V pastes nothing

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTextEdit>

#include <cstdio>

namespace
{

void append_line(const QString& path, const QJsonObject& line)
{
    QFile report(path);
    if (report.open(QIODevice::Append)) {
        report.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
        report.close();
    }
}

bool is_modifier(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr || key == Qt::Key_Super_L || key == Qt::Key_Super_R;
}

class ReportingTextEdit : public QTextEdit
{
public:
    ReportingTextEdit(QString report_path, QString keys_path, bool terminal)
        : report_path_(std::move(report_path)), keys_path_(std::move(keys_path)), terminal_(terminal)
    {
        connect(this, &QTextEdit::textChanged, this, &ReportingTextEdit::write_content);
        connect(this, &QTextEdit::cursorPositionChanged, this, &ReportingTextEdit::write_content);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!keys_path_.isEmpty() && !is_modifier(event->key()))
            append_line(keys_path_,
                        {{"key", QKeySequence(event->keyCombination()).toString(QKeySequence::PortableText)}});
        if (terminal_) {
            const auto combination = event->keyCombination();
            if (combination == QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V)) {
                paste();
                return;
            }
            if (event->matches(QKeySequence::Paste))
                return; // a terminal takes it as the next key to insert literally
        }
        QTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData* source) override
    {
        QJsonObject paste{
            {"at_ms", QDateTime::currentMSecsSinceEpoch()},
            {"formats", QJsonArray::fromStringList(source->formats())},
            {"html", source->hasHtml() ? source->html() : QString()},
            {"text", source->text()},
        };
        QTextEdit::insertFromMimeData(source);
        append_line(report_path_, paste);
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
    QString keys_path_;
    bool terminal_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: paste_target REPORT_FILE [TITLE]\n");
        return 2;
    }
    const QString window_class = qEnvironmentVariable("PASTE_TARGET_CLASS");
    if (!window_class.isEmpty())
        QApplication::setApplicationName(window_class);
    ReportingTextEdit field(QString::fromLocal8Bit(argv[1]), qEnvironmentVariable("PASTE_TARGET_KEYS"),
                            !window_class.isEmpty());
    field.setWindowTitle(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Einfügeziel"));
    field.resize(520, 260);
    field.setStyleSheet("QTextEdit { font-size: 16px; }");
    field.show();
    return QApplication::exec();
}
