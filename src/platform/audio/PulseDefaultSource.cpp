#include "platform/audio/PulseDefaultSource.h"

#include <QDeadlineTimer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

namespace tessaryn {

QByteArray pulseDefaultSourceName(int timeoutMs)
{
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return {};
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Tessaryn");
    struct Answer {
        bool done = false;
        QByteArray name;
    } answer;
    bool asked = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!answer.done && !deadline.hasExpired()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state))
                break;
            if (state == PA_CONTEXT_READY && !asked) {
                asked = true;
                pa_operation *operation = pa_context_get_server_info(
                    context,
                    [](pa_context *, const pa_server_info *info, void *data) {
                        auto *a = static_cast<Answer *>(data);
                        if (info && info->default_source_name)
                            a->name = info->default_source_name;
                        a->done = true;
                    },
                    &answer);
                if (!operation)
                    break;
                pa_operation_unref(operation);
            }
            // Waits for the server at most until the deadline.
            if (pa_mainloop_prepare(loop, int(qMax<qint64>(1, deadline.remainingTime())) * 1000) < 0
                || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    pa_mainloop_free(loop);
    return answer.name;
}

} // namespace tessaryn
