/*
 * Runs a page command and sends its answer through hand_over().
 */
#include "core/shell/bridge.h"

QString Bridge::invoke(const QString& name, const QString& args_json)
{
    return hand_over(handler_(name, args_json));
}
