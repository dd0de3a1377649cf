#pragma once
#include <string>
#include <utility>
#include <vector>

// One row of "pipelines". The graph document lives in pipeline_data as
// compact JSON text ("{}" for a new pipeline).
struct PipelineRecord
{
    int id = 0;
    std::string key;
    std::string name;
    std::string pipeline_data;
    std::string purpose;
    std::string date;  // creation day, "dd.MM.yyyy"
    int session_id = 0;
    bool executed = false;

    PipelineRecord() = default;
    PipelineRecord(int id, std::string key, std::string name, std::string pipeline_data,
                   std::string purpose, std::string date, int session_id, bool executed)
        : id(id),
          key(std::move(key)),
          name(std::move(name)),
          pipeline_data(std::move(pipeline_data)),
          purpose(std::move(purpose)),
          date(std::move(date)),
          session_id(session_id),
          executed(executed)
    {
    }
};

// Row functions of "pipelines". Values are always bound; none throws.
// Readers answer newly allocated records that the caller owns.

// A new row for the session with that key: new key, graph "{}", today's date,
// executed 0. None when there is no such session or the insert fails.
PipelineRecord* insertPipeline(const std::string& name, const std::string& purpose,
                               const std::string& sessionKey);
// Inserts key, name, session_id, pipeline_data, purpose and date of the
// record; answers the new row id, 0 on failure or for a null record.
int insertPipelineRow(const PipelineRecord* record);

PipelineRecord* selectPipelineByKey(const std::string& key);
// Ascending by id; empty on failure.
std::vector<PipelineRecord*> selectPipelinesBySession(int sessionId);
std::vector<PipelineRecord*> selectPipelinesBySessionKey(const std::string& sessionKey);

// Writes name, pipeline_data, purpose and executed of the row with the
// record's id; answers the rows changed (0 for a null record or a failure).
int updatePipeline(const PipelineRecord* record);

// Deletes the row with that key, in one transaction. False, with nothing
// changed, when there is no such row, its session is gone or the delete fails.
bool deletePipeline(const std::string& key);
