// The client's Bridge as the start-up benchmark builds it: the same calls,
// and the moments of the page's first call and its answer on stderr.
#include "core/shell/bridge.h"

#include "first_call.h"

QString Bridge::invoke(const QString& name, const QString& args_json)
{
    report_first_call();
    QString answer = hand_over(handler_(name, args_json));
    report_first_answer();
    return answer;
}
