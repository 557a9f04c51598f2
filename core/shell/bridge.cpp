#include "core/shell/bridge.h"

Bridge::Bridge(Handler handler, QObject* parent) : QObject(parent), handler_(std::move(handler)) {}

QString Bridge::invoke(const QString& name, const QString& args_json)
{
    return hand_over(handler_(name, args_json));
}
