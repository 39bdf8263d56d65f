#pragma once

#include <QLoggingCategory>

// Messages about calendar content the reader leaves out because it would cost too much
// to honour; they go to the session's log, never to the user's screen.
Q_DECLARE_LOGGING_CATEGORY(calendarLog)
