#pragma once

class QObject;

// Gives the heap's free pages back to the system a moment from now; called
// after a large payload went to the page. glibc keeps them otherwise, for
// the life of the process. Does nothing where that is not needed.
void trim_heap_soon(QObject* context);
