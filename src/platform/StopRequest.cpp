/*
 * Sets the flag before signalling; repeats stay silent until clear().
 */
#include "platform/StopRequest.h"

void StopRequest::request()
{
    if (m_requested)
        return;
    m_requested = true;
    Q_EMIT requested();
}
