/*
 * Runs an in-memory cloud behind the routes of a local HTTP server: a feed of versioned records
 * and a set of signing jobs. Requests first pass the credential and device check, then read or
 * change the shared members. A push stores its changes and lists them in the feed that a pull
 * reads page by page. A created job takes the next queued script, and later reads and cancels of
 * that job step through it. Tests steer the answers by queueing results and scripts before the
 * client asks.
 */
#include "support/fake_cloud.h"

#include <cstring>

using namespace Qt::Literals::StringLiterals;

namespace ravlo::test {

namespace {

using Json = nlohmann::ordered_json;

// A missing key, a value that is no string and a `json` that is no object all give an empty
// string, so callers compare without checking first.
QString text(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// True when the draft is in a sending state and claimed by someone other than `device`. A busy
// draft without "claimedBy" counts too, since the empty name differs from any non-empty device.
bool sentBy(const std::optional<QString> &data, const QString &device)
{
    if (!data)
        return false;
    // With exceptions turned off, broken JSON yields a discarded value, which the object check
    // below turns into "not sent".
    const Json draft = Json::parse(data->toStdString(), nullptr, false);
    if (!draft.is_object())
        return false;
    const QString status = text(draft, "status");
    const bool busy = status == u"submitting" || status == u"submitted" || status == u"unknown";
    return busy && text(draft, "claimedBy") != device;
}

} // namespace

// Each pattern must match the whole path and "[^/]+" stops at a slash, so a job's own path and its
// "/cancel" path stay apart.
FakeCloud::FakeCloud(QString credential) : m_credential(std::move(credential))
{
    m_server.route(u"GET"_s, u"/cloud/changes"_s, [this](const RecordedRequest &r) { return pull(r); });
    m_server.route(u"POST"_s, u"/cloud/changes"_s, [this](const RecordedRequest &r) { return push(r); });
    m_server.route(u"GET"_s, u"/signing"_s, [this](const RecordedRequest &r) {
        if (auto refusal = refused(r))
            return *refusal;
        return FakeReply::json(200, Json{{"signing", {{"signers", m_signers}}}});
    });
    m_server.route(u"POST"_s, u"/signing/jobs"_s, [this](const RecordedRequest &r) { return createJob(r); });
    m_server.route(u"GET"_s, u"/signing/jobs/[^/]+"_s, [this](const RecordedRequest &r) { return readJob(r); });
    m_server.route(u"POST"_s, u"/signing/jobs/[^/]+/cancel"_s, [this](const RecordedRequest &r) { return cancelJob(r); });
}

// The separator U+001F keeps the parts distinct: "a" + "bc" and "ab" + "c" give different ids, as
// long as no part contains that character itself.
QString FakeCloud::idOf(const QString &collection, const QString &scope, const QString &key)
{
    return collection + u'\x1f' + scope + u'\x1f' + key;
}

// Records and feed go together, because the feed holds only ids that are looked up in the records.
// Scripted results, counters and signing jobs stay.
void FakeCloud::switchGeneration(std::int64_t generation)
{
    m_generation = generation;
    m_records.clear();
    m_feed.clear();
}

// The queue has no scope in its name, so the first push of this collection and key takes the
// result, whatever its scope.
void FakeCloud::scriptResult(const QString &collection, const QString &key, nlohmann::ordered_json result)
{
    m_scripted[collection + u'/' + key].append(std::move(result));
}

// Raises the revision by one on each call, even when the data is unchanged, and returns the new
// one. No `data` keeps the record, with its revision, but without content.
std::int64_t FakeCloud::put(const QString &collection, const QString &scope, const QString &key,
                            std::optional<QString> data, std::int64_t changedAt, const QString &device)
{
    const QString id = idOf(collection, scope, key);
    Stored &stored = m_records[id];
    stored = Stored{stored.revision + 1, changedAt, std::move(data), device};
    m_names.insert(id, {collection, scope, key});
    // Removing the id before appending it keeps it in the feed once, at the place of its latest
    // change.
    m_feed.removeAll(id);
    m_feed.append(id);
    return stored.revision;
}

std::optional<FakeCloud::Stored> FakeCloud::record(const QString &collection, const QString &scope,
                                                   const QString &key) const
{
    const auto it = m_records.constFind(idOf(collection, scope, key));
    return it == m_records.constEnd() ? std::nullopt : std::optional(*it);
}

// Both an unknown record and one stored without data have null "data"; the revision tells them
// apart, being 0 only for the unknown one.
nlohmann::ordered_json FakeCloud::recordJson(const QString &collection, const QString &scope, const QString &key) const
{
    const auto stored = record(collection, scope, key);
    Json json = Json::object();
    json["collection"] = collection.toStdString();
    json["scope"] = scope.toStdString();
    json["key"] = key.toStdString();
    json["revision"] = stored ? stored->revision : 0;
    json["changedAt"] = stored ? stored->changedAt : 0;
    json["data"] = stored && stored->data ? Json(stored->data->toStdString()) : Json(nullptr);
    return json;
}

// Returns nothing when the request may go on, otherwise the 401 to send. Handlers call it before
// they count or change anything, and push relies on it for a device header that is present.
std::optional<FakeReply> FakeCloud::refused(const RecordedRequest &request) const
{
    const auto authorization = request.header("authorization");
    const auto device = request.header("x-device-id");
    if (authorization && *authorization == "Bearer " + m_credential.toUtf8() && device && !device->isEmpty())
        return std::nullopt;
    return FakeReply::json(401, Json{{"error", {{"code", "unauthorized"}, {"message", "Unknown installation"}}}});
}

FakeReply FakeCloud::pull(const RecordedRequest &request)
{
    if (auto refusal = refused(request))
        return *refusal;
    ++m_pulls;
    // A missing or non-numeric "since" becomes 0, the start of the feed.
    const std::int64_t since = request.queryValue(u"since"_s).value_or(u"0"_s).toLongLong();
    Json records = Json::array();
    std::int64_t cursor = since;
    qsizetype position = qMax<qsizetype>(0, qsizetype(since));
    // The cursor is the feed position after the last record sent. With five ids, a page size of 2
    // and since=2, positions 2 and 3 go out, the cursor is 4 and "more" is true. An empty page
    // hands back "since" unchanged.
    for (; position < m_feed.size() && records.size() < std::size_t(m_pageSize); ++position) {
        const auto &[collection, scope, key] = m_names.value(m_feed[position]);
        // The feed keeps ids only, so the record goes out as it is now, not as it was when it
        // entered the feed.
        records.push_back(recordJson(collection, scope, key));
        cursor = position + 1;
    }
    return FakeReply::json(200, Json{{"generation", m_generation},
                                     {"records", records},
                                     {"cursor", cursor},
                                     {"more", position < m_feed.size()}});
}

// Handles the changes one by one in the order sent, so a later change in the same body already
// sees what an earlier one stored. Each change gets one result at the same position.
FakeReply FakeCloud::push(const RecordedRequest &request)
{
    if (auto refusal = refused(request))
        return *refusal;
    ++m_pushes;
    const QString device = QString::fromUtf8(*request.header("x-device-id"));
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    Json results = Json::array();
    for (const Json &change : body.value("changes", Json::array())) {
        // Noted before any decision, so changes that end in a conflict or a scripted result are
        // listed as well.
        m_pushed.append(change);
        const QString collection = text(change, "collection");
        const QString scope = text(change, "scope");
        const QString key = text(change, "key");
        auto &scripted = m_scripted[collection + u'/' + key];
        // A scripted result replaces the whole handling: the change is answered but not stored,
        // and the record keeps its revision.
        if (!scripted.isEmpty()) {
            results.push_back(scripted.takeFirst());
            continue;
        }
        const auto stored = record(collection, scope, key);
        const std::optional<QString> data =
            change["data"].is_string() ? std::optional(QString::fromStdString(change["data"].get<std::string>()))
                                       : std::nullopt;
        // Only drafts are checked for conflicts; in other collections the latest push overwrites
        // what is there.
        if (collection == u"drafts") {
            const std::int64_t base = change["baseRevision"].is_number() ? change["baseRevision"].get<std::int64_t>() : 0;
            // With revision 3 stored, a base of 2 conflicts, while a base of 3 is applied and
            // gives revision 4. Even a matching base conflicts if another device wrote the draft
            // last and it is being sent under a claim that is not this device's. A draft not
            // stored yet needs base 0.
            if ((stored && (base != stored->revision || (stored->device != device && sentBy(stored->data, device))))
                || (!stored && base != 0)) {
                Json result{{"status", "conflict"}};
                if (stored)
                    result["record"] = recordJson(collection, scope, key);
                results.push_back(result);
                continue;
            }
        }
        const std::int64_t revision = put(collection, scope, key, data, change.value("changedAt", std::int64_t(0)), device);
        results.push_back(Json{{"status", "applied"}, {"revision", revision}});
    }
    // Shortens the answer, not the work: with three changes and a limit of 1, all three are
    // handled but only the first result is returned. The limit holds for one push.
    if (m_resultLimit) {
        while (results.size() > std::size_t(*m_resultLimit))
            results.erase(results.size() - 1);
        m_resultLimit.reset();
    }
    return FakeReply::json(200, Json{{"generation", m_generation}, {"results", results}});
}

// Like the other steps with fields, this one is merged into the job's state when it is reached, so
// keys it doesn't name keep their earlier values.
SigningStep SigningStep::pending()
{
    return SigningStep{Json{{"status", "pending"}}, std::nullopt};
}

SigningStep SigningStep::claimed(int signedCount, const QString &signer)
{
    return SigningStep{Json{{"status", "claimed"}, {"signedCount", signedCount}, {"signer", {{"name", signer.toStdString()}}}},
                       std::nullopt};
}

SigningStep SigningStep::submitting()
{
    return SigningStep{Json{{"status", "submitting"}}, std::nullopt};
}

// The body travels as one JSON string inside the result, not as nested JSON.
SigningStep SigningStep::completed(int httpStatus, const QByteArray &body)
{
    return SigningStep{Json{{"status", "completed"}, {"result", {{"httpStatus", httpStatus}, {"body", body.toStdString()}}}},
                       std::nullopt};
}

// Without a code, the "code" key is left out rather than sent as null.
SigningStep SigningStep::failed(const std::optional<QString> &code, const QString &message)
{
    Json error{{"message", message.toStdString()}};
    if (code)
        error["code"] = code->toStdString();
    return SigningStep{Json{{"status", "failed"}, {"error", error}}, std::nullopt};
}

SigningStep SigningStep::unknown(const QString &message)
{
    return SigningStep{Json{{"status", "unknown"}, {"error", {{"message", message.toStdString()}}}}, std::nullopt};
}

SigningStep SigningStep::cancelled()
{
    return SigningStep{Json{{"status", "cancelled"}}, std::nullopt};
}

SigningStep SigningStep::expired()
{
    return SigningStep{Json{{"status", "expired"}}, std::nullopt};
}

// Carries no fields: the reply is sent in place of the job and its state stays as it was.
SigningStep SigningStep::answer(FakeReply reply)
{
    return SigningStep{Json::object(), std::move(reply)};
}

// Uses the same error envelope as the 401, with "details" added.
FakeReply FakeCloud::refusal(int status, const QString &code, const QString &message, nlohmann::ordered_json details)
{
    return FakeReply::json(status, Json{{"error", {{"code", code.toStdString()},
                                                   {"message", message.toStdString()},
                                                   {"details", std::move(details)}}}});
}

void FakeCloud::setSigners(nlohmann::ordered_json signers)
{
    m_signers = std::move(signers);
}

// Scripts are used up in order, one per creation; a creation that finds none left gets a default
// script.
void FakeCloud::scriptNextJob(SigningScript script)
{
    m_scripts.append(std::move(script));
}

// Cuts the id out by length: in "/signing/jobs/j1/cancel", prefix 14 and suffix 7 leave "j1". The
// pointer leads into `m_jobs`, so it must not be used after that list changes.
FakeCloud::SigningJob *FakeCloud::jobAt(const QString &path, qsizetype prefix, qsizetype suffix)
{
    const QString id = path.mid(prefix, path.size() - prefix - suffix);
    for (SigningJob &job : m_jobs) {
        if (job.id == id)
            return &job;
    }
    return nullptr;
}

FakeReply FakeCloud::createJob(const RecordedRequest &request)
{
    if (auto refusal = refused(request))
        return *refusal;
    const Json body = Json::parse(request.body.toStdString(), nullptr, false);
    // Checked before a script is taken, so a refused creation leaves the queue as it is for the
    // next job.
    if (m_withdrawnIds.contains(QString::fromStdString(body.value("id", std::string()))))
        return refusal(409, u"job_withdrawn"_s, u"This job was withdrawn"_s);
    SigningScript script = m_scripts.isEmpty() ? SigningScript{} : m_scripts.takeFirst();
    // The submission is JSON text inside a string of the body and needs a parse of its own. If it
    // is unreadable or has no "documents" array, the count is 0.
    const Json submission = Json::parse(body.value("submission", std::string()), nullptr, false);
    const auto documents = submission.is_object() ? submission.find("documents") : submission.end();
    const int count = submission.is_object() && documents != submission.end() && documents->is_array()
        ? int(documents->size())
        : 0;
    SigningJob job{QString::fromStdString(body.value("id", std::string())),
                   body,
                   Json{{"id", body.value("id", std::string())},
                        {"status", "pending"},
                        {"documentCount", count},
                        {"signedCount", 0}},
                   script};
    const std::optional<FakeReply> creation = script.creation;
    // A positive `madeAfter` parks the job where lookups can't find it yet. Otherwise it exists at
    // once, unless a scripted creation reply stands in for making it; `createdAnyway` makes the
    // job despite that reply, as when a success is lost on its way back.
    if (script.madeAfter && *script.madeAfter > 0)
        m_slow.append(job);
    else if (!creation || script.createdAnyway)
        m_jobs.append(job);
    if (creation)
        return *creation;
    return FakeReply::json(201, Json{{"job", job.state}});
}

// Counts a failed lookup against a parked job. With `madeAfter` 2, the first miss leaves 1 and the
// second makes the job, but that second request is still answered as a miss; the third finds it.
void FakeCloud::foundNothing(const QString &id)
{
    for (qsizetype i = 0; i < m_slow.size(); ++i) {
        if (m_slow[i].id != id)
            continue;
        std::optional<int> &left = m_slow[i].script.madeAfter;
        if (--*left > 0)
            return;
        const SigningJob job = m_slow.takeAt(i);
        // A job withdrawn while parked is dropped here instead of appearing later.
        if (!m_withdrawnIds.contains(id))
            m_jobs.append(job);
        return;
    }
}

FakeReply FakeCloud::readJob(const RecordedRequest &request)
{
    if (auto refusal = refused(request))
        return *refusal;
    SigningJob *job = jobAt(request.path, qsizetype(std::strlen("/signing/jobs/")), 0);
    if (!job) {
        foundNothing(request.path.mid(qsizetype(std::strlen("/signing/jobs/"))));
        return refusal(404, u"job_not_found"_s, u"No such job"_s);
    }
    // Comes before the counter and the script, so a dropped read uses up no step. Unknown jobs
    // still get their 404.
    if (m_signingSilent)
        return FakeReply::dropped();
    ++job->reads;
    QList<SigningStep> &polls = job->script.polls;
    if (polls.isEmpty())
        return FakeReply::json(200, Json{{"job", job->state}});
    // The last step is never taken out, so it repeats: pending, completed answers pending once and
    // completed from then on.
    const SigningStep step = polls.size() > 1 ? polls.takeFirst() : polls.first();
    if (step.reply)
        return *step.reply;
    job->state.update(step.fields);
    return FakeReply::json(200, Json{{"job", job->state}});
}

FakeReply FakeCloud::cancelJob(const RecordedRequest &request)
{
    if (auto refusal = refused(request))
        return *refusal;
    const qsizetype prefix = qsizetype(std::strlen("/signing/jobs/"));
    const qsizetype suffix = qsizetype(std::strlen("/cancel"));
    SigningJob *job = jobAt(request.path, prefix, suffix);
    if (!job) {
        const QString id = request.path.mid(prefix, request.path.size() - prefix - suffix);
        // Without kept ids, an early cancel leaves no trace except that it counts as a miss, so
        // the job can still appear.
        if (!m_keepsWithdrawnIds) {
            foundNothing(id);
            return refusal(404, u"job_not_found"_s, u"No such job"_s);
        }
        // Withdrawn before it was made: a creation still on its way is refused when it lands.
        m_withdrawnIds.append(id);
        // Must follow the append above: if this miss is the one that would make the parked job,
        // the id is already known as withdrawn and the job is dropped.
        foundNothing(id);
        return FakeReply::json(200, Json{{"job", {{"id", id.toStdString()}, {"status", "cancelled"},
                                                  {"documentCount", 0}, {"signedCount", 0}}}});
    }
    if (m_signingSilent)
        return FakeReply::dropped();
    ++job->cancels;
    // Unlike polls, each cancel step is used once; after the last one the default handling below
    // applies. A scripted cancel leaves the remaining polls in place.
    if (!job->script.cancels.isEmpty()) {
        const SigningStep step = job->script.cancels.takeFirst();
        if (step.reply)
            return *step.reply;
        job->state.update(step.fields);
        return FakeReply::json(200, Json{{"job", job->state}});
    }
    const std::string status = job->state.value("status", std::string());
    // From any other status the cancel changes nothing, and the client learns the actual state
    // from the 200 answer.
    if (status == "pending" || status == "claimed") {
        job->state["status"] = "cancelled";
        // Leftover steps would overwrite "cancelled" on the next read; with none left, reads
        // return the state as it stands.
        job->script.polls.clear();
    }
    return FakeReply::json(200, Json{{"job", job->state}});
}

} // namespace ravlo::test
