/*
 * Turns errno values into failures that carry the system's message.
 */
#include "platform/Failure.h"

#include <cstring>

Failure Failure::fromErrno(int error)
{
    return Failure{error, SystemErrorText(error)};
}

QString SystemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
