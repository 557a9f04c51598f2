#pragma once

#include <QWidget>

class QWebEngineView;
class QWebChannel;

// The one main window: the page in a web view. Closing only hides it.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    MainWindow(QWebChannel* channel, QWidget* parent = nullptr);

    void show_main();
    void set_always_on_top(bool on);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWebEngineView* view_;
};
