#include "LockPlatform.h"

#include <pthread.h>

#include <new>

namespace Corvane {
namespace Vedov {
namespace Platform {

// A manual-reset event. The generation lets every thread that was waiting
// when the event was set go, even when it is reset before that thread runs,
// as a Windows event does.
struct Event {
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    bool signalled;
    unsigned long generation;
};

Event* createEvent()
{
    Event* const event = new (std::nothrow) Event;
    if (!event)
        return nullptr;
    if (pthread_mutex_init(&event->mutex, nullptr) != 0) {
        delete event;
        return nullptr;
    }
    if (pthread_cond_init(&event->changed, nullptr) != 0) {
        pthread_mutex_destroy(&event->mutex);
        delete event;
        return nullptr;
    }
    event->signalled = false;
    event->generation = 0;
    return event;
}

void destroyEvent(Event* event)
{
    if (!event)
        return;
    pthread_cond_destroy(&event->changed);
    pthread_mutex_destroy(&event->mutex);
    delete event;
}

void setEvent(Event* event)
{
    pthread_mutex_lock(&event->mutex);
    if (!event->signalled) {
        event->signalled = true;
        ++event->generation;
        pthread_cond_broadcast(&event->changed);
    }
    pthread_mutex_unlock(&event->mutex);
}

void resetEvent(Event* event)
{
    pthread_mutex_lock(&event->mutex);
    event->signalled = false;
    pthread_mutex_unlock(&event->mutex);
}

void waitEvent(Event* event)
{
    pthread_mutex_lock(&event->mutex);
    unsigned long const seen = event->generation;
    while (!event->signalled && event->generation == seen)
        pthread_cond_wait(&event->changed, &event->mutex);
    pthread_mutex_unlock(&event->mutex);
}

}  // namespace Platform
}  // namespace Vedov
}  // namespace Corvane
