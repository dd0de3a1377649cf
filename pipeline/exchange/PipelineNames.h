#pragma once
#include <QString>

#include <string>

// The one rule for pipeline and custom-node names. Names become file names
// on both sides and keys in request paths, so beyond the field's own
// character set a name holds no separator, no control character and is
// not "." or "..".

// 1 to 50 characters, none of * ? < > | " / \ : % & or a control character.
const QString& pipelineNamePattern();
bool isValidPipelineName(const QString& name);

// Where a name is already in use, compared case-sensitively. The pipeline
// with exceptKey (the one being renamed) does not count.
enum class PipelineNameUse { Free, ThisSession, OtherSession };
PipelineNameUse pipelineNameUse(const std::string& name, const std::string& sessionKey,
                                const std::string& exceptKey = std::string());

// Names hold no blanks: typed blanks are dropped, and the user is told the
// name that is kept.
QString blanksDroppedText(const QString& kept);

// The refusal texts for a name in use.
QString pipelineNameUseText(PipelineNameUse use);
