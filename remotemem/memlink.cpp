/*
 * Out-of-line destructors for the three link interfaces, plus OfflinePortLink, which reports no
 * ports and opens nothing.
 */
#include "remotemem/memlink.h"

MemEncoderLink::~MemEncoderLink() = default;
MemReceiveLink::~MemReceiveLink() = default;
MemPortLink::~MemPortLink() = default;

QStringList OfflinePortLink::inputPortList()
{
    return {};
}

QStringList OfflinePortLink::outputPortList()
{
    return {};
}

// Null is the failure result of both opens. No port was opened, so there is nothing to close.
std::unique_ptr<MemReceiveLink> OfflinePortLink::openReceive(RemoteMemAPI *, int, int)
{
    return nullptr;
}

std::unique_ptr<MemEncoderLink> OfflinePortLink::openTransmit(RemoteMemAPI *, int)
{
    return nullptr;
}

void OfflinePortLink::closeAll() {}
