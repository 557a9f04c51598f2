#pragma once

#include "first_call.h"

#include <QObject>
#include <QString>

// The object the bare page calls: one invokable, answered at once.
class BareCore : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE QString invoke(const QString&, const QString&)
    {
        report_first_call();
        const QString answer = R"({"ok":true,"value":{}})";
        report_first_answer();
        return answer;
    }
};
