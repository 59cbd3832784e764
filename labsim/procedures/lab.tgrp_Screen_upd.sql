-- param @labid
-- param @saveaction = 'UPDATE'
-- param @testgroup = 'SCREEN'
-- param @white_metal = null
-- param @babbitt = null
-- param @precipitate = null
-- param @silt = null
-- param @debris = null
-- param @dirt = null
-- param @appearance = null
-- param @odor = null
-- param @h2o_emul = null
-- param @h2o_free = null
-- param @completed = 'N'
-- param @runno = null
-- param @status_visual = null
-- param @status_spat = null
-- param @status_image = null
-- param @empnum = null
--
-- Saves the screening results of one run (run 0 or null: the latest run):
-- the ten rating codes as given (null clears a rating) and the three check
-- states (null keeps a state). The test's status follows:
--   not completed                    READY
--   completed, a rating for review   PENDING
--   completed, nothing to review     DONE
-- A severe rating (lab__rating_limits) makes the sample CRITICAL: its
-- screening run and its other outstanding tests. A photograph taken
-- satisfies a wanted one (dopicture 1 becomes 2).
-- Answer, exactly one row: LAB_STATUS, SAMPLE_PRIORITY.
SELECT raise_error('Test group ''' || coalesce(@testgroup, 'null') || ''' is not saved here')
WHERE upper(trim(coalesce(@testgroup, ''))) <> 'SCREEN';
SELECT raise_error('Unknown save action ''' || coalesce(@saveaction, 'null') || '''')
WHERE upper(trim(coalesce(@saveaction, ''))) <> 'UPDATE';

DROP TABLE IF EXISTS temp.scr_save;
CREATE TEMP TABLE scr_save AS
SELECT CAST(@labid AS INTEGER) AS lab_id,
       CASE WHEN @runno IS NULL OR @runno <= 0 THEN
              (SELECT max(t.run_no) FROM lab__lab_tracking t
               WHERE t.lab_id = @labid AND t.test_group = 'SCREEN')
            ELSE CAST(@runno AS INTEGER) END AS run_no,
       nullif(trim(@appearance), '')  AS APPEARANCE,
       nullif(trim(@odor), '')        AS ODOR,
       nullif(trim(@h2o_free), '')    AS H2O_FREE,
       nullif(trim(@h2o_emul), '')    AS H2O_EMUL,
       nullif(trim(@dirt), '')        AS DIRT,
       nullif(trim(@debris), '')      AS DEBRIS,
       nullif(trim(@silt), '')        AS SILT,
       nullif(trim(@precipitate), '') AS PRECIPITATE,
       nullif(trim(@babbitt), '')     AS BABBITT,
       nullif(trim(@white_metal), '') AS WHITE_METAL,
       CASE WHEN upper(trim(coalesce(@completed, 'N'))) = 'Y' THEN 'Y' ELSE 'N' END AS completed;

SELECT raise_error('Sample ' || coalesce(@labid, 'null') || ' has no screening test'
                   || CASE WHEN @runno > 0 THEN ' run ' || @runno ELSE '' END)
FROM scr_save v
WHERE NOT EXISTS (SELECT 1 FROM lab__lab_tracking t
                  WHERE t.lab_id = v.lab_id AND t.test_group = 'SCREEN' AND t.run_no = v.run_no);

INSERT OR IGNORE INTO lab__testgroup_screen (lab_id, run_no)
SELECT lab_id, run_no FROM scr_save;

UPDATE lab__testgroup_screen
SET (APPEARANCE, ODOR, H2O_FREE, H2O_EMUL, DIRT, DEBRIS, SILT, PRECIPITATE, BABBITT, WHITE_METAL,
     COMPLETED) =
    (SELECT v.APPEARANCE, v.ODOR, v.H2O_FREE, v.H2O_EMUL, v.DIRT, v.DEBRIS, v.SILT, v.PRECIPITATE,
            v.BABBITT, v.WHITE_METAL, v.completed FROM scr_save v),
    STATUS_VISUAL = coalesce(@status_visual, STATUS_VISUAL),
    STATUS_SPAT = coalesce(@status_spat, STATUS_SPAT),
    STATUS_IMAGE = coalesce(@status_image, STATUS_IMAGE),
    emp_num = coalesce(@empnum, emp_num),
    date_updated = now_text(),
    date_completed = CASE WHEN (SELECT completed FROM scr_save) = 'Y' THEN now_text() END
WHERE (lab_id, run_no) = (SELECT lab_id, run_no FROM scr_save);

-- Which ratings call for review, and which are severe.
DROP TABLE IF EXISTS temp.scr_findings;
CREATE TEMP TABLE scr_findings AS
SELECT l.field AS field, l.code AS code, l.severe AS severe
FROM scr_save v
JOIN lab__rating_limits l
  ON (l.field = 'APPEARANCE'  AND l.code = v.APPEARANCE)
  OR (l.field = 'ODOR'        AND l.code = v.ODOR)
  OR (l.field = 'H2O_FREE'    AND l.code = v.H2O_FREE)
  OR (l.field = 'H2O_EMUL'    AND l.code = v.H2O_EMUL)
  OR (l.field = 'DIRT'        AND l.code = v.DIRT)
  OR (l.field = 'DEBRIS'      AND l.code = v.DEBRIS)
  OR (l.field = 'SILT'        AND l.code = v.SILT)
  OR (l.field = 'PRECIPITATE' AND l.code = v.PRECIPITATE)
  OR (l.field = 'BABBITT'     AND l.code = v.BABBITT)
  OR (l.field = 'WHITE_METAL' AND l.code = v.WHITE_METAL);

UPDATE lab__lab_tracking
SET status = CASE
               WHEN (SELECT completed FROM scr_save) <> 'Y' THEN 'READY'
               WHEN EXISTS (SELECT 1 FROM scr_findings) THEN 'PENDING'
               ELSE 'DONE'
             END,
    emp_num = coalesce(@empnum, emp_num),
    date_completed = CASE WHEN (SELECT completed FROM scr_save) = 'Y' THEN now_text() END
WHERE lab_id = (SELECT lab_id FROM scr_save)
  AND test_group = 'SCREEN'
  AND run_no = (SELECT run_no FROM scr_save);

UPDATE lab__lab_tracking
SET priority = 'CRITICAL'
WHERE EXISTS (SELECT 1 FROM scr_findings WHERE severe = 1)
  AND lab_id = (SELECT lab_id FROM scr_save)
  AND ((test_group = 'SCREEN' AND run_no = (SELECT run_no FROM scr_save)) OR status = 'READY');

UPDATE lab__samples
SET dopicture = 2
WHERE lab_id = (SELECT lab_id FROM scr_save)
  AND dopicture = 1
  AND (SELECT STATUS_IMAGE FROM lab__testgroup_screen sc
       WHERE (sc.lab_id, sc.run_no) = (SELECT lab_id, run_no FROM scr_save)) = 0;

-- The run by its key (scr_save holds one row): a join with the work table
-- would let the planner filter the tests through all of them.
SELECT t.status    AS LAB_STATUS,
       t.priority  AS SAMPLE_PRIORITY,
       t.lab_id    AS LAB_ID,
       t.run_no    AS RUN_NO
FROM lab__lab_tracking t
WHERE (t.lab_id, t.test_group, t.run_no) = (SELECT lab_id, 'SCREEN', run_no FROM scr_save);
