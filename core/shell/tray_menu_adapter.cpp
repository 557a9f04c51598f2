#include "core/shell/tray_menu_adapter.h"

#include <QAction>
#include <QMenu>

void fill_qmenu(QMenu& menu, const satzwerk::TrayMenu& items, const std::function<void(const std::string&)>& on_item)
{
    using Kind = satzwerk::MenuItem::Kind;
    for (const satzwerk::MenuItem& item : items) {
        const QString label = QString::fromStdString(item.label);
        switch (item.kind) {
        case Kind::Separator:
            menu.addSeparator();
            break;
        case Kind::Submenu: {
            QMenu* sub = menu.addMenu(label);
            sub->setEnabled(item.enabled);
            fill_qmenu(*sub, item.children, on_item);
            break;
        }
        case Kind::Action:
        case Kind::Check: {
            QAction* action = menu.addAction(label);
            action->setEnabled(item.enabled);
            if (item.kind == Kind::Check) {
                action->setCheckable(true);
                action->setChecked(item.checked);
            }
            if (!item.id.empty()) {
                QObject::connect(action, &QAction::triggered, &menu, [on_item, id = item.id] { on_item(id); });
            }
            break;
        }
        }
    }
}
