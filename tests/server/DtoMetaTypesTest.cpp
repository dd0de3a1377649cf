/*
 * Checks that the server records can be found by name in Qt's meta-type registry and can be
 * carried in a QVariant. The lookups by string follow a call to Http::registerDtoMetaTypes, which
 * fills a registry shared by the whole process; the QVariant round trip makes no such call.
 */
#include "server/Dto.h"

#include <QMetaType>
#include <QVariant>
#include <gtest/gtest.h>

TEST(DtoMetaTypes, ShortNamesAreRegistered)
{
    Http::registerDtoMetaTypes();
    // A repeated call must leave the names usable, since the registry outlives each test.
    Http::registerDtoMetaTypes();
    for (const char* name : {"DtoUser", "DtoToken", "DtoGroup", "DtoSession", "DtoRole", "DtoSynchSessionResult",
                             "DtoImageset", "DtoImageGet", "DtoSynchImageResult", "DtoAuditAcquisitions",
                             "DtoAuditPipelines", "DtoAuditPipelineStates", "DtoAuditStatus", "DtoStatus",
                             "DtoDiskGuardStatus", "DtoPipelineImportResult", "DtoAuditResult", "DtoPredictionRoi",
                             "std::vector<DtoPredictionRoi>", "DtoPipelineResult", "DtoCustomNode"})
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    // The short name must share the id of the real type, or a value stored under one name would
    // not match the other.
    EXPECT_EQ(QMetaType::type("DtoPredictionRoi"), qMetaTypeId<Http::DtoPredictionRoi>());
}

TEST(DtoMetaTypes, RecordsTravelInVariants)
{
    Http::DtoRoiGroup g;
    g.key = "g";
    g.rois.resize(2);
    const QVariant v = QVariant::fromValue(g);
    EXPECT_EQ(v.value<Http::DtoRoiGroup>().key, "g");
    EXPECT_EQ(v.value<Http::DtoRoiGroup>().rois.size(), 2u);
}

TEST(DtoMetaTypes, QualifiedNamesAreRegisteredToo)
{
    Http::registerDtoMetaTypes();
    EXPECT_EQ(QMetaType::type("Http::DtoUser"), qMetaTypeId<Http::DtoUser>());
    EXPECT_EQ(QMetaType::type("std::vector<Http::DtoRoiGroup>"), qMetaTypeId<std::vector<Http::DtoRoiGroup>>());
    EXPECT_EQ(QMetaType::type("std::vector<DtoRoiGroup>"), qMetaTypeId<std::vector<Http::DtoRoiGroup>>());
    EXPECT_EQ(QMetaType::type("std::string"), qMetaTypeId<std::string>());
}
