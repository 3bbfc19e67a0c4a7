#!/usr/bin/env bash
# Derives the golden native design store in golden-design-store/ from the
# literal texts below with nothing but printf and sha256sum, independently of
# the C++ code that reads and builds stores. Every object is written by hand in
# its canonical form: compact, keys in byte order at every depth. The store
# holds one Design with two branches: "a-root", measured, and "b-child", pruned
# before backtest, whose parent is "a-root". Prints the identities that the
# tests expect. Rerun it only to change the golden store on purpose:
#   src/ai_search_trace_runtime/testdata/derive-golden-design-store.sh
set -euo pipefail
cd "$(dirname "$0")"

sha() { printf '%s' "$1" | sha256sum | cut -c1-64; }
upper16() { printf '%s' "${1:0:16}" | tr a-f A-F; }

CATALOG=$(sha catalog-golden)
PROOF_CONTRACT=$(sha proof-contract-golden)
DATASET=$(sha dataset-golden)
ASSET=BTCUSD
TIMEFRAME=1d
BRANCH_SCHEMA=quorvane.native_research_branch.v1

# branch KEY PARENT FAMILY SEED HYPOTHESIS FALSIFIER ACTOR DISPOSITION REASON EVIDENCE STATE
# PARENT, REASON and EVIDENCE are JSON texts (null or a quoted string); the
# others are plain texts that need no escaping in JSON, except HYPOTHESIS and
# FALSIFIER, which are given as JSON string contents. Sets BRANCH (the stored
# object), ENTRY (its registry object), and prints its identities.
branch() {
  local key=$1 parent=$2 family=$3 seed=$4 hypothesis=$5 falsifier=$6 actor=$7
  local disposition=$8 reason=$9 evidence=${10} state=${11}
  local hfp efp bfp body
  hfp=$(sha '{"falsifier":"'"$falsifier"'","hypothesis":"'"$hypothesis"'"}')
  efp=$(sha '{"asset":"'$ASSET'","family":"'$family'","seed":'$seed',"source":"native","timeframe":"'$TIMEFRAME'"}')
  body='{"actor":"'$actor'","branchKey":"'$key'","disposition":"'$disposition'","executionFingerprintSha256":"'$efp'","falsifier":"'"$falsifier"'","family":"'$family'","hypothesis":"'"$hypothesis"'","hypothesisFingerprintSha256":"'$hfp'","parentBranchKey":'$parent',"pruneEvidence":'"$evidence"',"pruneReason":'"$reason"',"schema":"'$BRANCH_SCHEMA'","seed":'$seed'}'
  bfp=$(sha "$body")
  BRANCH='{"actor":"'$actor'","branchFingerprintSha256":"'$bfp'","branchId":"NRB-'$(upper16 $bfp)'","branchKey":"'$key'","disposition":"'$disposition'","executionFingerprintSha256":"'$efp'","falsifier":"'"$falsifier"'","family":"'$family'","hypothesis":"'"$hypothesis"'","hypothesisFingerprintSha256":"'$hfp'","hypothesisId":"NRH-'$(upper16 $hfp)'","parentBranchKey":'$parent',"pruneEvidence":'"$evidence"',"pruneReason":'"$reason"',"schema":"'$BRANCH_SCHEMA'","seed":'$seed',"state":"'$state'"}'
  ENTRY='{"actor":"'$actor'","branchFingerprintSha256":"'$bfp'","branchId":"NRB-'$(upper16 $bfp)'","branchKey":"'$key'","disposition":"'$disposition'","executionFingerprintSha256":"'$efp'","family":"'$family'","hypothesisFingerprintSha256":"'$hfp'","parentBranchKey":'$parent',"seed":'$seed'}'
  echo "branch $key: branchId NRB-$(upper16 $bfp) hypothesisId NRH-$(upper16 $hfp)"
  echo "  hypothesis $hfp"
  echo "  execution  $efp"
  echo "  branch     $bfp"
}

branch a-root null trend 7 'Momentum persists over the daily close.' \
  'Training Sharpe below 0.5 (\"no edge\").' agent measure null null proposed
B1=$BRANCH E1=$ENTRY
branch b-child '"a-root"' mean_reversion 11 'Reversion follows momentum exhaustion.' \
  'No reversion within five bars.' human prune_before_backtest \
  '"Spread cost exceeds the edge é."' '"Cost model v3 at 12 bps."' pruned_before_backtest
B2=$BRANCH E2=$ENTRY
echo "branch registry: $(sha "[$E1,$E2]")"

DATASET_OBJECT='{"asset":"'$ASSET'","barCount":1826,"datasetId":"BTCUSD-1d-2019-2023","fingerprintSha256":"'$DATASET'","generator":"vesk_native_dataset_v1","timeframe":"'$TIMEFRAME'"}'
PROOF='{"createsRun":false,"dataset":'$DATASET_OBJECT',"executionReady":true,"opensHoldout":false,"proofContractFingerprintSha256":"'$PROOF_CONTRACT'","protocol":{"holdoutSealedUntilSelection":true,"holdoutUsedForSelection":false},"schema":"quorvane.native_proof_contract.v1","sourceKind":"native","status":"bound","writesLedger":false}'
POLICY='{"adaptiveRetuningFromHoldout":false,"allBranchesLockedBeforeFirstProof":true,"brokerActionsEnabled":false,"createsRun":false,"designOnly":true,"exportEnabled":false,"holdoutUsedForSelection":false,"opensHoldout":false,"postHoldoutReviewBranchSelectionAllowed":false,"prunedBranchesCannotBeExecuted":true,"publishEnabled":false,"tradingViewNavigationEnabled":false,"writesLedger":false}'

# The fourteen fingerprinted keys of the Design, in byte order.
D1='{"actor":"agent","asset":"'$ASSET'","branches":['$B1','$B2'],"budget":{"maxBranches":2,"maxComputeHours":1.5},"catalog":{"fingerprintSha256":"'$CATALOG'"},"completenessAttestation":{"allConsideredBranchesDeclared":true,"attestedBy":"agent"}'
D2='"objective":{"horizonDays":30,"text":"Find a trend rule that survives costs."},"policy":'$POLICY',"proofContract":'$PROOF
D3='"researchMission":{"missionId":"mission-golden","title":"Golden mission"},"schema":"quorvane.native_research_design.v1","selectionRule":"highest_training_sharpe","timeframe":"'$TIMEFRAME'","trialAccounting":{"plannedMeasurementCount":1,"prunedBeforeBacktestCount":1,"rawTrialCount":2}}'
F=$(sha "$D1,$D2,$D3")
DESIGN_ID=ANR-$(upper16 $F)
LOCKED_AT=2024-03-01T12:00:00Z
DESIGN="$D1"',"createdAt":"'$LOCKED_AT'","designId":"'$DESIGN_ID'","fingerprintSha256":"'$F'",'"$D2"',"proofProfile":"native_deep_v2",'"$D3"
echo "design: $DESIGN_ID fingerprint $F"

RECORD_BODY='"catalogFingerprintSha256":"'$CATALOG'","design":'$DESIGN',"designFingerprintSha256":"'$F'","designId":"'$DESIGN_ID'","lockedAt":"'$LOCKED_AT'"'
R=$(sha "{$RECORD_BODY,\"schema\":\"quorvane.native_research_design_record.v1\"}")
RECORD="{$RECORD_BODY"',"recordFingerprintSha256":"'$R'","schema":"quorvane.native_research_design_record.v1"}'
echo "record fingerprint: $R"

STORE_BODY='"records":['$RECORD'],"schema":"quorvane.native_research_design_store.v1"'
S=$(sha "{$STORE_BODY,\"version\":1}")
echo "store fingerprint: $S"
mkdir -p golden-design-store
printf '%s' "{$STORE_BODY"',"storeFingerprintSha256":"'$S'","version":1}' \
  >golden-design-store/native-research-design-v1-store.json
