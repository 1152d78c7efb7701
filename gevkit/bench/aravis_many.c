/* The aravis 0.8 side of many_cameras.sh: the cameras at the addresses
 * given, each set to WIDTH x HEIGHT Mono8 at RATE, streaming at once into
 * this one process; each camera's acquisition started from a thread of its
 * own at the same moment, FRAMES buffers pulled with
 * arv_stream_timeout_pop_buffer. One line, as klsdk_many_cameras_bench
 * gives it:
 *   cameras=N frames=F whole=W sent=S first_block=B first_ms=M first_ms_max=X
 *   cpu_ms_per_frame=C middle_cpu_ms_per_frame=D
 * usage: aravis_many FRAMES WIDTH HEIGHT RATE IP...
 */
#include <arv.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

/* Opens and configures one camera and stream per address, then holds one thread per camera at a
   shared gate so that all of them start acquisition together. Each thread writes to its own Grab,
   and main reads those only after joining the threads. The threads share the gate and an atomic
   count of buffers, which also decides when CPU time is sampled for the middle third of the run.
   Main then sums the Grabs into one printed line. */
typedef struct {
    ArvCamera* camera;
    ArvStream* stream;
    int whole, taken;
    guint64 first_block, last_block;
    double first_ms;
} Grab;

static int frames, total;
static gint taken_all;
static double mark_cpu[2];
static int marks[2];
static GMutex go_lock;
static GCond go_cond;
static int going;

static double cpu_now(void) { return (double)clock() / CLOCKS_PER_SEC; }

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static gpointer run(gpointer data)
{
    Grab* grab = data;
    g_mutex_lock(&go_lock);
    /* The loop covers spurious wake-ups, and a thread that gets here after the broadcast finds
       going set and does not wait at all. */
    while (!going)
        g_cond_wait(&go_cond, &go_lock);
    g_mutex_unlock(&go_lock);
    double const asked = now_ms();
    GError* error = NULL;
    arv_camera_start_acquisition(grab->camera, &error);
    /* A camera that fails to start leaves its count at 0, so the total falls short and main exits
       with 1. */
    if (error) {
        fprintf(stderr, "aravis_many: %s\n", error->message);
        g_error_free(error);
        return NULL;
    }
    while (grab->taken < frames) {
        /* A hang guard only: a loaded machine may take seconds. */
        ArvBuffer* buffer = arv_stream_timeout_pop_buffer(grab->stream, 10000000);
        /* After 10 s without a buffer this camera gives up, while the other threads go on. */
        if (!buffer)
            break;
        if (arv_buffer_get_status(buffer) == ARV_BUFFER_STATUS_SUCCESS) {
            guint64 const block = arv_buffer_get_frame_id(buffer);
            if (grab->taken == 0) {
                grab->first_ms = now_ms() - asked;
                grab->first_block = block;
            }
            grab->last_block = block;
            grab->whole++;
        }
        /* Damaged buffers count as taken too, so losses show as whole below frames rather than as
           a longer run. */
        grab->taken++;
        /* The add returns the old value, so each count is seen by exactly one thread and each
           mark_cpu entry has a single writer without a lock. */
        int const count = g_atomic_int_add(&taken_all, 1) + 1;
        for (int m = 0; m < 2; ++m) {
            if (count == marks[m])
                mark_cpu[m] = cpu_now();
        }
        /* Only 16 buffers circulate per stream, so each must go back or the stream runs dry. */
        arv_stream_push_buffer(grab->stream, buffer);
    }
    return NULL;
}

static int by_value(void const* a, void const* b)
{
    double const x = *(double const*)a, y = *(double const*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv)
{
    if (argc < 6) {
        fprintf(stderr, "usage: aravis_many FRAMES WIDTH HEIGHT RATE IP...\n");
        return 2;
    }
    frames = atoi(argv[1]);
    int const width = atoi(argv[2]), height = atoi(argv[3]);
    double const rate = atof(argv[4]);
    int const count = argc - 5;
    Grab* grabs = g_new0(Grab, count);
    for (int i = 0; i < count; ++i) {
        GError* error = NULL;
        Grab* grab = &grabs[i];
        grab->camera = arv_camera_new(argv[5 + i], &error);
        /* Once error is set every later step is skipped, stream stays NULL from g_new0, and the
           one check below reports any failure. */
        if (grab->camera)
            arv_camera_set_region(grab->camera, 0, 0, width, height, &error);
        if (!error)
            arv_camera_set_pixel_format(grab->camera, ARV_PIXEL_FORMAT_MONO_8, &error);
        if (!error)
            arv_camera_set_frame_rate(grab->camera, rate, &error);
        if (!error)
            arv_camera_set_acquisition_mode(grab->camera, ARV_ACQUISITION_MODE_CONTINUOUS, &error);
        /* Asked after region and pixel format are set, because the payload size follows from them. */
        gint const payload = error ? 0 : arv_camera_get_payload(grab->camera, &error);
        if (!error)
            grab->stream = arv_camera_create_stream(grab->camera, NULL, NULL, &error);
        if (!grab->stream) {
            fprintf(stderr, "aravis_many: camera at %s: %s\n", argv[5 + i], error ? error->message : "no stream");
            return 1;
        }
        for (int b = 0; b < 16; ++b)
            arv_stream_push_buffer(grab->stream, arv_buffer_new(payload, NULL));
    }
    total = frames * count;
    /* With 4 cameras and 300 frames the total is 1200 and the marks are 400 and 800, which keeps
       start-up and tail out of the middle figure. */
    marks[0] = total / 3;
    marks[1] = 2 * total / 3;
    GThread** threads = g_new0(GThread*, count);
    for (int i = 0; i < count; ++i)
        threads[i] = g_thread_new("grab", run, &grabs[i]);
    double const cpu0 = cpu_now();
    g_mutex_lock(&go_lock);
    going = 1;
    g_cond_broadcast(&go_cond);
    g_mutex_unlock(&go_lock);
    for (int i = 0; i < count; ++i)
        g_thread_join(threads[i]);
    double const cpu1 = cpu_now();
    int whole = 0;
    guint64 sent = 0, first_block = 0;
    double* firsts = g_new0(double, count);
    for (int i = 0; i < count; ++i) {
        arv_camera_stop_acquisition(grabs[i].camera, NULL);
        whole += grabs[i].whole;
        sent += grabs[i].last_block;
        if (grabs[i].first_block > first_block)
            first_block = grabs[i].first_block;
        /* A camera without a whole frame gets -1, which sorts first and pulls the median down. */
        firsts[i] = grabs[i].whole ? grabs[i].first_ms : -1;
        g_object_unref(grabs[i].stream);
        g_object_unref(grabs[i].camera);
    }
    qsort(firsts, count, sizeof *firsts, by_value);
    double const median = count % 2 ? firsts[count / 2] : (firsts[count / 2 - 1] + firsts[count / 2]) / 2;
    int const all = g_atomic_int_get(&taken_all);
    /* Both marks must have been passed and must differ: a total of 1 puts both at 0, and the
       division below would be by zero. */
    int const middle = all >= marks[1] && marks[1] > marks[0];
    printf("cameras=%d frames=%d whole=%d sent=%llu first_block=%llu first_ms=%.1f first_ms_max=%.1f "
           "cpu_ms_per_frame=%.4f middle_cpu_ms_per_frame=%.4f\n",
           count, all, whole, (unsigned long long)sent, (unsigned long long)first_block, median, firsts[count - 1],
           all ? 1000.0 * (cpu1 - cpu0) / all : 0.0,
           middle ? 1000.0 * (mark_cpu[1] - mark_cpu[0]) / (marks[1] - marks[0]) : 0.0);
    return all == total ? 0 : 1;
}
