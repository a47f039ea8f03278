/*
 * Makes a session ready for tests; it is handed only a pointer to host, which stays owned by the
 * caller.
 */
#include "ScriptedSession.h"

#include "ScriptedHost.h"
#include "app/Startup.h"
#include "session/Session.h"

std::unique_ptr<Session> makeScriptedSession(ScriptedHost& host, ResultColumns columns)
{
    auto session = std::make_unique<Session>();
    session->setHost(&host);
    session->setYieldInterval(0);
    if (columns == ResultColumns::Made)
        CreateListColumns(*session);
    return session;
}
