// The text recognition worker's work (the program OrvKOcr): every document waiting (OcrJobs.h)
// made searchable in its place, one after the other, each on several threads.
//
// A document is read from the file the job names only while that name still holds the document
// that was saved (the same file, the same size and time of change); the searchable one is written
// beside it in a working file of the system's own, and takes its place (an exchange of the two
// names in one step) only while the name still holds that document: if the user moved, renamed,
// replaced, changed or deleted it meanwhile, at whatever moment, theirs is left as the user left
// it, the working file goes and the job is forgotten, with one log line that says so. A document
// without text on any page stays as it was saved. A failure leaves it so too, with its log lines,
// and is told to the user once (a notice in the state folder, and fnTold): one for room or
// permission keeps the job for the next worker, up to OCR_TRIES tries in all. A worker killed in
// the middle leaves the image-only document whole and its working file, which the next worker
// removes before it begins; the job waits for it.
#pragma once

#include <orv/platform/Types.h>

#include "ocr/OcrJobs.h"
#include "ocr/OcrSearchable.h"

#include <functional>
#include <string>

// Called as the work goes on: at each document's start and as each of its pages ends.
using OcrWorkerProgress = std::function<void(const OcrPosition& position)>;

// Makes the job's document searchable on up to nThreads threads, as the header says; logs what
// happened. fnProgress hears the pages as OcrMakeSearchable tells them.
EOcrOutcome OcrDoJob(const OcrJob& job, unsigned nThreads, const OcrProgress& fnProgress);

// The worker's whole run: one worker at a time (a lock in the state folder: another already at
// work takes what waits, and this one ends at once), after any hold of the broker's (OcrWaitUnheld),
// the leftovers of a worker that was killed removed first, then every job once, until none waits
// that this run has not tried. fnTold hears each failure told to the user. False when another
// worker was at work and this one did nothing.
bool OcrRunWorker(unsigned nThreads, const OcrWorkerProgress& fnProgress,
                  const std::function<void(EOcrOutcome)>& fnTold);

// How many processors this process may use: those of its affinity (sched_getaffinity), no more
// than its control group's quota allows (cgroup v2 "cpu.max", the lowest on the way to the root),
// at least one. strRoot: where the system's files are read ("/"; a test gives a folder of its own).
unsigned OcrProcessorsAllowed(const std::string& strRoot = "/");

// The worker's threads: one less than the processors it may use, so that the user's own work
// keeps one; at least one.
unsigned OcrWorkerThreads();
