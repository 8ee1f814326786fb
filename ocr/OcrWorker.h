// The text recognition worker's work (the program OrvKOcr): every document waiting (OcrJobs.h)
// made searchable in its place, one after the other, each on several threads.
//
// A document is read from the file the job names only while that name still holds the document
// that was saved (the same file, the same size and time of change); the searchable one is written
// beside it in a working file of the system's own, and takes its place (an exchange of the two
// names) only while the name still holds that document: if the user moved, replaced, changed or
// deleted it meanwhile, theirs is left alone. A page without text, a failure of any kind (no
// language data, the engine, a full disk) leave the image-only document as it was saved, with one
// log line. A worker killed in the middle leaves the image-only document whole and its working
// file, which the next worker removes before it begins; the job waits for it.
#pragma once

#include <orv/platform/Types.h>

#include "ocr/OcrJobs.h"

#include <functional>

// Called as pages are recognised: dwDone of dwPages of the current document.
using OcrWorkerProgress = std::function<void(DWORD dwDone, DWORD dwPages)>;

// Makes the job's document searchable on up to nThreads threads, as the header says; logs what
// happened.
EOcrOutcome OcrDoJob(const OcrJob& job, unsigned nThreads, const OcrWorkerProgress& fnProgress);

// The worker's whole run: one worker at a time (a lock in the state folder: another already at
// work takes what waits, and this one ends at once), the leftovers of a worker that was killed
// removed first, then every job until none waits. fnTold hears each outcome a person should know of.
void OcrRunWorker(unsigned nThreads, const OcrWorkerProgress& fnProgress,
                  const std::function<void(EOcrOutcome)>& fnTold);
