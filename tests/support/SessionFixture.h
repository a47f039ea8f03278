#pragma once

#include "ScriptedHost.h"
#include "ScriptedSession.h"
#include "TempTree.h"
#include "session/Session.h"

#include <QStringList>

#include <memory>
#include <vector>

class QAbstractItemModelTester;

// What most core tests start each test function from: a temporary tree, a
// scripted person and screen, and a session shown through them. Every list
// model of the session is watched by QAbstractItemModelTester, so a change
// signal that does not match the data fails the test that caused it.
class SessionFixture
{
public:
    enum class Yields {
        AtEveryStep, // window events at every yield point, as the tests drive jobs
        AsTheWindow, // the session's own pace
    };

    SessionFixture();
    ~SessionFixture();

protected:
    void startSession(ResultColumns columns = ResultColumns::Made, Yields yields = Yields::AtEveryStep);
    void stopSession();
    // The texts of the problems the last scan listed.
    QStringList scanProblemTexts() const;
    // "name: reason" of each row of the error list.
    QStringList errorTexts() const;

    std::unique_ptr<TempTree> m_tree;
    std::unique_ptr<ScriptedHost> m_host;
    std::unique_ptr<Session> m_session;

private:
    std::vector<std::unique_ptr<QAbstractItemModelTester>> m_modelTesters;
};

// Watches a model for change signals that do not match its data, failing the
// running test on the first.
std::unique_ptr<QAbstractItemModelTester> watchModel(QAbstractItemModel* model);
