#!/usr/bin/env bash
# Derives the golden evidence store in golden-store/ from the literal texts
# below with nothing but printf and sha256sum, independently of the C++ code
# that reads and writes stores. The store holds mission "mission-a" with two
# commits: the first seals a ledger of one event (hypothesis H1 declared), the
# second the same ledger grown by a second event (branch B1 proposed under H1).
# Prints the fingerprint of the store's receipt. Rerun it only to change the
# golden store on purpose:
#   engine/src/research_evidence_store/testdata/derive-golden-store.sh
set -euo pipefail
cd "$(dirname "$0")"

sha() { printf '%s' "$1" | sha256sum | cut -c1-64; }

Z=0000000000000000000000000000000000000000000000000000000000000000
A=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa
LEDGER_SCHEMA=quorvane.research_evidence_ledger.v1
MISSION=mission-a

# The header, and its fingerprint over the same six keys.
HEADER='{"missionId":"'$MISSION'","objective":"Test objective","datasetFingerprintSha256":"'$A'","protocolVersion":"v1","createdAt":"2024-01-01T00:00:00Z","actor":"human"}'
H=$(sha "$HEADER")

# Event 1: payload, payload fingerprint, event fingerprint, stored form.
P1='{"eventType":"hypothesis_declared","occurredAt":"2024-01-01T00:00:01Z","actor":"agent","hypothesisId":"H1","branchId":null,"parentBranchId":null,"candidateFingerprintSha256":null,"runId":null,"proofKey":null,"reason":null,"metadata":{}}'
PF1=$(sha "$P1")
EF1=$(sha '{"schema":"'$LEDGER_SCHEMA'","sequence":1,"previousEventSha256":"'$Z'","payloadFingerprintSha256":"'$PF1'","payload":'"$P1"'}')
EV1='{"sequence":1,"previousEventSha256":"'$Z'","payloadFingerprintSha256":"'$PF1'","eventFingerprintSha256":"'$EF1'","eventType":"hypothesis_declared","occurredAt":"2024-01-01T00:00:01Z","actor":"agent","hypothesisId":"H1","branchId":null,"parentBranchId":null,"candidateFingerprintSha256":null,"runId":null,"proofKey":null,"reason":null,"metadata":{}}'

# Event 2: branch B1 proposed; its candidate is the SHA-256 of "candidate-1".
CANDIDATE=$(sha candidate-1)
P2='{"eventType":"branch_proposed","occurredAt":"2024-01-01T00:00:02Z","actor":"agent","hypothesisId":"H1","branchId":"B1","parentBranchId":null,"candidateFingerprintSha256":"'$CANDIDATE'","runId":null,"proofKey":null,"reason":null,"metadata":{}}'
PF2=$(sha "$P2")
EF2=$(sha '{"schema":"'$LEDGER_SCHEMA'","sequence":2,"previousEventSha256":"'$EF1'","payloadFingerprintSha256":"'$PF2'","payload":'"$P2"'}')
EV2='{"sequence":2,"previousEventSha256":"'$EF1'","payloadFingerprintSha256":"'$PF2'","eventFingerprintSha256":"'$EF2'","eventType":"branch_proposed","occurredAt":"2024-01-01T00:00:02Z","actor":"agent","hypothesisId":"H1","branchId":"B1","parentBranchId":null,"candidateFingerprintSha256":"'$CANDIDATE'","runId":null,"proofKey":null,"reason":null,"metadata":{}}'

# snapshot EVENTS COUNT HEAD: the compact snapshot text.
snapshot() {
  local ledger_fp
  ledger_fp=$(sha '{"schema":"'$LEDGER_SCHEMA'","headerFingerprintSha256":"'$H'","eventCount":'$2',"headEventSha256":"'$3'"}')
  printf '%s' '{"schema":"'$LEDGER_SCHEMA'","header":'"$HEADER"',"headerFingerprintSha256":"'$H'","events":['"$1"'],"headEventSha256":"'$3'","ledgerFingerprintSha256":"'$ledger_fp'"}'
}
ledger_fp() { sha '{"schema":"'$LEDGER_SCHEMA'","headerFingerprintSha256":"'$H'","eventCount":'$1',"headEventSha256":"'$2'"}'; }

# commit ORDINAL PREVIOUS EVENT_COUNT LEDGER_FP CONTENT_FP: the commit text
# without its own fingerprint, which is exactly the text that is hashed.
commit_body() {
  printf '%s' '{"schema":"quorvane.research_evidence_store_commit.v1","version":1,"ordinal":'$1',"missionId":"'$MISSION'","headerFingerprintSha256":"'$H'","previousCommitFingerprintSha256":"'$2'","snapshot":{"ordinal":'$1',"eventCount":'$3',"ledgerFingerprintSha256":"'$4'","contentFingerprintSha256":"'$5'"}'
}

STORE=golden-store/mission-$(sha "$MISSION")
rm -rf golden-store
mkdir -p "$STORE/commits" "$STORE/snapshots"

S1=$(snapshot "$EV1" 1 "$EF1")
L1=$(ledger_fp 1 "$EF1")
C1=$(sha "$S1")
printf '%s' "$S1" >"$STORE/snapshots/$C1.json"
B0=$(commit_body 0 $Z 1 "$L1" "$C1")
F0=$(sha "$B0}")
printf '%s' "$B0"',"commitFingerprintSha256":"'$F0'"}' >"$STORE/commits/000000000000-$F0.json"

S2=$(snapshot "$EV1,$EV2" 2 "$EF2")
L2=$(ledger_fp 2 "$EF2")
C2=$(sha "$S2")
printf '%s' "$S2" >"$STORE/snapshots/$C2.json"
B1=$(commit_body 1 "$F0" 2 "$L2" "$C2")
F1=$(sha "$B1}")
printf '%s' "$B1"',"commitFingerprintSha256":"'$F1'"}' >"$STORE/commits/000000000001-$F1.json"

STATEMENT='Every commit and ledger snapshot is immutable and content-addressed. Raw trials include branches pruned before backtest; effective trials require a separate dependence receipt.'
receipt() {
  sha '{"schema":"quorvane.research_evidence_store_receipt.v1","missionId":"'$MISSION'","headerFingerprintSha256":"'$H'","ledgerFingerprintSha256":"'$1'","latestCommitFingerprintSha256":"'$2'","latestSnapshotContentSha256":"'$3'","eventCount":'$4',"snapshotCount":'$5',"orphanSnapshotCount":0,"rawTrialCount":'$6',"prunedBeforeBacktestCount":0,"measuredBranchCount":0,"selectedBranchCount":0,"holdoutOpenedCount":0,"integrityStatus":"verified","statement":"'"$STATEMENT"'"}'
}
echo "statement length: ${#STATEMENT}"
echo "receipt of the first commit alone: $(receipt "$L1" "$F0" "$C1" 1 1 0)"
echo "receipt of the golden store:       $(receipt "$L2" "$F1" "$C2" 2 2 1)"
