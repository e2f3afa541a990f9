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
  int result = ring->filled > n ? 0 : -1;
  pthread_mutex_unlock(&ring->lock);
  return result;
}

void RingTaken(SlotRing* ring) {
  pthread_mutex_lock(&ring->lock);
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

int StartWorker(pthread_t* thread, void* (*run)(void*), void* arg) {
  return pthread_create(thread, nullptr, run, arg) == 0 ? 0 : -1;
}

void JoinWorker(pthread_t thread) { pthread_join(thread, nullptr); }
