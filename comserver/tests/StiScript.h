// The script of the tests' still-image emulation (TestStiEmulation.cpp, built as OrvSti1.so
// beside the still-image client's tests): what each call answers, the data the device hands out,
// and the log of the calls it received. A shared library of its own, so that the tests and the
// emulation module share one script that outlives the module's loads.
//
// Behind the device stands a transport as the OBEX server drives it: command blocks of 8 bytes are
// carried out and answered in place, transport events queue up and are signalled through the event
// that the enable command handed over, received blocks wait for the raw data reads (a read with
// size 0 asks the size of the next one), and every raw data write is followed by its
// TransmitComplete event. An appliance can be scripted on top: its requests reach the device one
// after the other, each once the answer to the one before has been written.
#pragma once

#include <orv/platform/Guid.h>
#include <orv/platform/Module.h>
#include <orv/platform/Types.h>

#include <functional>
#include <string>
#include <vector>

class IStiDeviceControl;

namespace StiScript {

ORV_EXPORT void Reset();

// The result the named call answers from now on (S_OK unless set).
ORV_EXPORT void SetResult(const std::string& strCall, HRESULT hr);
ORV_EXPORT HRESULT Result(const std::string& strCall);

// Calls as the emulation received them, "Name(arguments)", joined by ';'.
ORV_EXPORT void LogCall(const std::string& strCall);
ORV_EXPORT std::string Calls();

// Bytes the device's next raw reads hand out.
ORV_EXPORT void QueueRead(const std::vector<BYTE>& abyData);
ORV_EXPORT std::vector<BYTE> TakeRead(size_t cbMax);

// The emulation's objects (instances and devices) alive.
ORV_EXPORT void ObjectMade();
ORV_EXPORT void ObjectGone();
ORV_EXPORT long LiveObjects();

// How many threads have called the emulation since the last Reset.
ORV_EXPORT size_t CallingThreads();

// The device lock held by someone else: LockDevice waits up to its timeout for it to be released
// and then fails with 0x800705B4 (timeout).
ORV_EXPORT void SetLockHeld(bool bHeld);
ORV_EXPORT bool WaitForLock(DWORD dwTimeoutMs);

// The device control the tests' driver was handed while the driver lives (NULL otherwise), for tests
// that call it themselves.
ORV_EXPORT void SetDeviceControl(IStiDeviceControl* pDevCon);
ORV_EXPORT IStiDeviceControl* DeviceControl();

// The hardware configuration the device information reports (0 unless set).
ORV_EXPORT void SetHardwareConfiguration(DWORD dwConfiguration);
ORV_EXPORT DWORD HardwareConfiguration();

// The transport. SetResult("Command <code>", hr) makes the command blocks of that code fail. The
// value a command block of that code is answered with (GetMaxOutBuf 4096 and GetCommRate 115200
// unless set).
ORV_EXPORT void SetCommandAnswer(DWORD dwCode, DWORD dwValue);
ORV_EXPORT DWORD CommandAnswer(DWORD dwCode);
// The enable command's event, signalled once for every queueing of events from now on.
ORV_EXPORT void SetNotification(HANDLE hEvent);
// Transport events, queued together behind one signal.
ORV_EXPORT void QueueEvents(const std::vector<LONG>& alEvents);
// The oldest event, UsdEvent1None (1) when none is queued.
ORV_EXPORT LONG TakeEvent();
// Runs fnHook once, on the polling thread, at the next TakeEvent before it takes the event: what a
// test does there happens right before the poller's next fetch.
ORV_EXPORT void OnNextTakeEvent(std::function<void()> fnHook);
// A received block and its Receive event.
ORV_EXPORT void QueueBlock(const std::vector<BYTE>& abyBlock);
// The size of the oldest block (0 when none), and the block itself (false when none).
ORV_EXPORT DWORD NextBlockSize();
ORV_EXPORT bool TakeBlock(std::vector<BYTE>& out_abyBlock);

// A raw data write: kept, sent on to the relay descriptor when one is set, answered with its
// TransmitComplete event, and the appliance's next request delivered.
ORV_EXPORT void DataWritten(const std::vector<BYTE>& abyPacket);
ORV_EXPORT std::vector<std::vector<BYTE>> Written();
ORV_EXPORT void SetRelayFd(int fd);

// The appliance: a request as the blocks it arrives in, or a transport event, in the order
// queued. Steps are delivered as long as no request waits for its answer.
ORV_EXPORT void QueuePeerRequest(const std::vector<std::vector<BYTE>>& aabyBlocks);
ORV_EXPORT void QueuePeerEvent(LONG lEvent);

// A real driver in the place of the scripted device: the devices made from now on create this
// class in-process, hand it the port name as the generic still-image driver does (IOrv9001's
// PreInitialize, then Initialize), and pass it every device call. Reset forgets it.
ORV_EXPORT void SetDriver(const CLSID& clsid, const std::u16string& wstrPort);
ORV_EXPORT bool Driver(CLSID& out_clsid, std::u16string& out_wstrPort);

} // namespace StiScript
