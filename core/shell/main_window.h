#pragma once

#include <QWidget>

class QWebChannel;
class QWebEnginePage;
class QWebEngineView;

// The one main window: the page in a web view. Closing only hides it.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    MainWindow(QWebChannel* channel, QWidget* parent = nullptr);

    void show_main();
    void set_always_on_top(bool on);
    QWebEnginePage* page() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWebEngineView* view_;
};
