// A second thread for a two-stage pipeline: one stage fills numbered slots,
// the other empties them in the same order. Where the process may use only
// one core, or a thread cannot be started, the caller runs both stages in
// turn on its own thread instead; the result must not depend on which.
#pragma once

#include <pthread.h>

// Cores this process may run on (its affinity mask), at least 1.
int WorkerCores();

// Slots handed in turn from the filling thread to the emptying one.
struct SlotRing {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  long slots;
  long filled;  // slots filled so far
  long taken;   // slots emptied so far
  bool stopped;
};

void RingStart(SlotRing* ring, long slots);
// The filling side: the number of the next slot to fill (its place is the
// number modulo the slot count) once it is free, or -1 when the ring stopped.
long RingNextFree(SlotRing* ring);
void RingFilled(SlotRing* ring);
// The emptying side: waits until slot number n is filled. 0, or -1 when the
// ring stopped first.
int RingWaitFilled(SlotRing* ring, long n);
void RingTaken(SlotRing* ring);
// Wakes and ends both sides' waits.
void RingStop(SlotRing* ring);
void RingEnd(SlotRing* ring);

// A thread that runs posted jobs one at a time. It is started by the first
// post and kept for the life of the process, waiting between jobs.
struct Worker {
  pthread_t thread;
  pthread_mutex_t lock;
  pthread_cond_t changed;
  void (*job)(void*);
  void* arg;
  long posted;  // jobs posted so far
  long done;    // jobs finished so far
  bool started;
};

// Posts job(arg), once the job posted before it is done. 0, or -1 when no
// thread could be started (nothing runs then).
int WorkerPost(Worker* worker, void (*job)(void*), void* arg);
// Waits until every posted job is done.
void WorkerWait(Worker* worker);
