#pragma once

#include <QString>

#include <memory>

// Holds the opening of a file in one folder, as a disk that does not answer
// would, until the test lets it go: the kernel asks this process before every
// open of a file there (fanotify). The first `passed` opens go through at
// once, the next one waits until release() (a minute at most, so that a
// failing test cannot leave its program stuck), and every later one goes
// through. Files in the folders below are not watched. Needs the power to
// watch file systems (root).
class OpenGate
{
public:
    OpenGate();
    // Stops watching; an open still held goes on.
    ~OpenGate();
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    // False with the reason when the folder cannot be watched here.
    bool watch(const QString& folder, int passed, QString* reason);
    // Whether an open waits at the gate now.
    bool holding() const;
    // Lets the held open go on, or the next one through without waiting.
    void release();

private:
    struct State;
    std::unique_ptr<State> m_state;
};
