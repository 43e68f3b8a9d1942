// Log categories of the Qt programs: one per part, named "quil.<part>", so
// an operator switches on the part whose trouble he looks into, the way
// GST_DEBUG does for the GStreamer elements:
//   QT_LOGGING_RULES="quil.viewer=true;quil.windowbus=true" tavrel
// Info and debug lines are off until a rule turns them on. Qt writes them to
// the journal when it was built for it and standard error is no terminal,
// else to standard error.
#pragma once

#include "platform/msgbox.h"

#include <QLoggingCategory>
#include <QString>

#include <utility>

// Defines `function`, returning the part's category; a part's header uses
// it once (a function in a header, so every file of the part shares it).
#define QUIL_LOGGING_CATEGORY(function, name)                                                                          \
    inline const QLoggingCategory& function()                                                                          \
    {                                                                                                                  \
        static const QLoggingCategory category(name, QtWarningMsg);                                                    \
        return category;                                                                                               \
    }

namespace quil {

// A message box handler that writes what the user is told to `category`,
// then lets `next` show it.
inline MessageBoxHandler LoggedMessageBoxes(const QLoggingCategory& category,
                                            MessageBoxHandler next = DefaultMessageBox)
{
    return [&category, next = std::move(next)](const MessageBoxCall& call) {
        qCInfo(category).noquote() << "told the user:" << QString::fromStdString(call.caption) << "-"
                                   << QString::fromStdString(call.text);
        return next(call);
    };
}

}  // namespace quil
