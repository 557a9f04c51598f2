/*
 * Turns a menu description into Qt menu entries one level at a time. fill_qmenu wraps the handler
 * for sharing and fills the top level. A submenu starts as an empty QMenu, and its aboutToShow
 * signal later runs fill_level on its children, which sets up deeper submenus in the same way.
 */
#include "core/shell/tray_menu_adapter.h"

#include <QAction>
#include <QMenu>

namespace
{

// `owner` keeps the description that `items` points into alive for as long
// as a submenu may still be filled from it.
void fill_level(QMenu& menu, const satzwerk::TrayMenu& items, const std::shared_ptr<const satzwerk::TrayMenu>& owner,
                const std::shared_ptr<const MenuItemHandler>& on_item)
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
            const satzwerk::TrayMenu* children = &item.children;
            QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, children, owner, on_item] {
                if (sub->property("filled").toBool())
                    return;
                // The mark sits on the submenu itself, so a second opening returns above instead
                // of appending the same entries again.
                sub->setProperty("filled", true);
                fill_level(*sub, *children, owner, on_item);
            });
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
            // An entry without an id still appears, but a click on it calls nothing.
            if (!item.id.empty()) {
                QObject::connect(action, &QAction::triggered, &menu, [on_item, id = item.id] { (*on_item)(id); });
            }
            break;
        }
        }
    }
}

} // namespace

void fill_qmenu(QMenu& menu, std::shared_ptr<const satzwerk::TrayMenu> items, const MenuItemHandler& on_item)
{
    // The handler is copied once and the connections of all levels share that copy. `items` is
    // dereferenced here, so it must not be null.
    fill_level(menu, *items, items, std::make_shared<const MenuItemHandler>(on_item));
}
