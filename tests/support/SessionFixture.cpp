/*
 * Builds and tears down the objects a core test works on, and turns the session's lists into
 * strings to compare. startSession makes the tree, host, session and model testers in that order,
 * and stopSession drops them in reverse, so a test calls the two as a pair.
 */
#include "SessionFixture.h"

#include "app/Startup.h"

#include <QAbstractItemModelTester>

// Defined here, where QAbstractItemModelTester is a complete type, as destroying the unique_ptr
// members needs it.
SessionFixture::SessionFixture() = default;
SessionFixture::~SessionFixture() = default;

void SessionFixture::startSession(ResultColumns columns, Yields yields)
{
    m_tree = std::make_unique<TempTree>();
    m_host = std::make_unique<ScriptedHost>();
    if (yields == Yields::AtEveryStep) {
        m_session = makeScriptedSession(*m_host, columns);
    } else {
        m_session = std::make_unique<Session>();
        m_session->setHost(m_host.get());
        if (columns == ResultColumns::Made)
            CreateListColumns(*m_session);
    }
    for (QAbstractItemModel* model :
         std::initializer_list<QAbstractItemModel*>{&m_session->profileList(), &m_session->listView1(),
                                                    &m_session->listView2(), &m_session->errorsList()})
        m_modelTesters.push_back(watchModel(model));
}

void SessionFixture::stopSession()
{
    // The testers watch models reached through the session, and the session was given a pointer to
    // the host, so each goes before what it relies on.
    m_modelTesters.clear();
    m_session.reset();
    m_host.reset();
    m_tree.reset();
}

std::unique_ptr<QAbstractItemModelTester> watchModel(QAbstractItemModel* model)
{
    return std::make_unique<QAbstractItemModelTester>(model,
                                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
}

QStringList SessionFixture::errorTexts() const
{
    QStringList texts;
    const TextListModel& errors = m_session->errorsList();
    // Rows count from 1, so the last is count() itself.
    for (int r = 1; r <= errors.count(); ++r)
        texts << errors.text(r) + QStringLiteral(": ") + errors.subItem(r, 3);
    return texts;
}

QStringList SessionFixture::scanProblemTexts() const
{
    QStringList texts;
    for (const Session::ScanProblem& problem : m_session->scanProblems())
        texts << problem.text;
    return texts;
}
