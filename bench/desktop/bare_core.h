#pragma once

#include "first_call.h"

#include <QObject>
#include <QString>

// The object the bare page calls: one invokable, answered at once with the
// address the library is fetched from, as the client answers a large state.
class BareCore : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString invoke(const QString&, const QString&)
    {
        report_first_call();
        const QString answer = R"({"fetch":"app://ui/library.json"})";
        report_first_answer();
        return answer;
    }
};
