// The pipeline thread and the slot ring between its two stages.
#include "kit/worker.h"

#include <sched.h>

int WorkerCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

void RingStart(SlotRing* ring, long slots) {
  pthread_mutex_init(&ring->lock, nullptr);
  pthread_cond_init(&ring->changed, nullptr);
  ring->slots = slots;
  ring->filled = ring->taken = 0;
  ring->stopped = false;
}

long RingNextFree(SlotRing* ring) {
  pthread_mutex_lock(&ring->lock);
  while (!ring->stopped && ring->filled - ring->taken >= ring->slots) pthread_cond_wait(&ring->changed, &ring->lock);
  // The number is not reserved: filled grows only in RingFilled, so one thread fills. With 3
  // slots, filled 3 and taken 1, this gives 3, whose place is 0.
  long n = ring->stopped ? -1 : ring->filled;
  pthread_mutex_unlock(&ring->lock);
  return n;
}

void RingFilled(SlotRing* ring) {
  pthread_mutex_lock(&ring->lock);
  ring->filled++;
  pthread_cond_broadcast(&ring->changed);
  pthread_mutex_unlock(&ring->lock);
}

int RingWaitFilled(SlotRing* ring, long n) {
  pthread_mutex_lock(&ring->lock);
  while (!ring->stopped && ring->filled <= n) pthread_cond_wait(&ring->changed, &ring->lock);
  // A slot filled before the stop still gives 0, so the emptying side can finish it.
  int result = ring->filled > n ? 0 : -1;
  pthread_mutex_unlock(&ring->lock);
  return result;
}

void RingTaken(SlotRing* ring) {
  pthread_mutex_lock(&ring->lock);
  // Call it once done with the slot: the filling side may reuse its place at once.
  ring->taken++;
  pthread_cond_broadcast(&ring->changed);
  pthread_mutex_unlock(&ring->lock);
}

void RingStop(SlotRing* ring) {
  pthread_mutex_lock(&ring->lock);
  ring->stopped = true;
  pthread_cond_broadcast(&ring->changed);
  pthread_mutex_unlock(&ring->lock);
}

void RingEnd(SlotRing* ring) {
  pthread_cond_destroy(&ring->changed);
  pthread_mutex_destroy(&ring->lock);
}

namespace {

void* RunJobs(void* context) {
  Worker* w = static_cast<Worker*>(context);
  pthread_mutex_lock(&w->lock);
  for (;;) {
    while (w->done == w->posted) pthread_cond_wait(&w->changed, &w->lock);
    // The job runs without the lock, so job and arg are copied first. done rises only after the
    // job returns, so WorkerWait covers its whole run.
    void (*job)(void*) = w->job;
    void* arg = w->arg;
    pthread_mutex_unlock(&w->lock);
    job(arg);
    pthread_mutex_lock(&w->lock);
    w->done++;
    pthread_cond_broadcast(&w->changed);
  }
}

}  // namespace

int WorkerPost(Worker* w, void (*job)(void*), void* arg) {
  // started must be false in a new Worker. The thread keeps w for good, so w must outlive it.
  if (!w->started) {
    pthread_mutex_init(&w->lock, nullptr);
    pthread_cond_init(&w->changed, nullptr);
    w->posted = w->done = 0;
    if (pthread_create(&w->thread, nullptr, RunJobs, w) != 0) {
      pthread_cond_destroy(&w->changed);
      pthread_mutex_destroy(&w->lock);
      return -1;
    }
    pthread_detach(w->thread);
    w->started = true;
  }
  // There is one place for job and arg, so the previous job must finish before they are replaced.
  // A job that posts to its own worker would wait forever.
  WorkerWait(w);
  pthread_mutex_lock(&w->lock);
  w->job = job;
  w->arg = arg;
  w->posted++;
  pthread_cond_broadcast(&w->changed);
  pthread_mutex_unlock(&w->lock);
  return 0;
}

void WorkerWait(Worker* w) {
  // The lock does not exist before the first post.
  if (!w->started) return;
  pthread_mutex_lock(&w->lock);
  while (w->done != w->posted) pthread_cond_wait(&w->changed, &w->lock);
  pthread_mutex_unlock(&w->lock);
}
