#pragma once

#include <memory>

class ScriptedHost;
class Session;

enum class ResultColumns { Made, NotMade };

// A session shown through host, as the core tests drive it: no pause for
// window events between entries, and the result lists' columns made as
// start-up makes them (unless NotMade).
std::unique_ptr<Session> makeScriptedSession(ScriptedHost& host, ResultColumns columns = ResultColumns::Made);
