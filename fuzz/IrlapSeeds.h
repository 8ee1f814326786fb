// Seeds of the IrLAP station and SIR framing targets: the simulated appliance's frames of a
// connection and of a session, each answered by the serial transport's IrLAP station itself, so
// that every frame is the one the appliance sends at that point. A station that answers otherwise
// than the appliance expects fails the recording.
#pragma once

#include "Bytes.h"

#include <vector>

struct IrlapRecording {
    appliance::Bytes abyOperations;          // the IrLAP station target's input
    std::vector<appliance::Bytes> aFrames;   // the appliance's frames in order, without check sequence
};

// Discovery and connection, the blocks carried one by one with the host reading each and
// answering it, then the disconnection.
IrlapRecording RecordIrlapSession(const std::vector<appliance::Bytes>& aBlocks);

// The blocks sent to a host that reads none until the station has answered busy; then it reads
// them all, and the link is disconnected.
IrlapRecording RecordIrlapBusyHost(const std::vector<appliance::Bytes>& aBlocks);

// A connection whose appliance falls silent after one block until the station gives the link up,
// and then connects again and disconnects.
IrlapRecording RecordIrlapSilentAppliance(const appliance::Bytes& abyBlock);
