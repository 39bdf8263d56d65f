/*
 * Stores each registering item before announcing it, so listeners find it listed.
 */
#include "fakewatcher.h"

void FakeWatcher::RegisterStatusNotifierItem(const QString &service)
{
    m_items.append(service);
    Q_EMIT StatusNotifierItemRegistered(service);
}
