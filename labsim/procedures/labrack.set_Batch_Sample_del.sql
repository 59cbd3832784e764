-- param @batch_id
-- param @position
--
-- Takes the sample at a position out of an open batch.
-- Answer, one row: ERROR (0 removed, 1 no such batch, 2 batch closed,
-- 3 nothing at that position), MESSAGE.
DROP TABLE IF EXISTS temp.del_answer;
CREATE TEMP TABLE del_answer (ERROR INTEGER, MESSAGE TEXT);

INSERT INTO del_answer (ERROR, MESSAGE)
SELECT CASE
         WHEN b.batch_id IS NULL THEN 1
         WHEN b.Date_Completed IS NOT NULL OR b.fileName IS NOT NULL THEN 2
         WHEN NOT EXISTS (SELECT 1 FROM labrack__instrument_batch_samples s
                          WHERE s.batch_id = b.batch_id AND s.position = @position) THEN 3
         ELSE 0
       END,
       CASE
         WHEN b.batch_id IS NULL THEN 'Batch ' || coalesce(@batch_id, 'null') || ' does not exist'
         WHEN b.Date_Completed IS NOT NULL OR b.fileName IS NOT NULL THEN
           'Batch ' || b.batch_name || ' is closed'
         WHEN NOT EXISTS (SELECT 1 FROM labrack__instrument_batch_samples s
                          WHERE s.batch_id = b.batch_id AND s.position = @position) THEN
           'Batch ' || b.batch_name || ' has no sample at position ' || coalesce(@position, 'null')
         ELSE 'Sample removed from position ' || @position || ' of batch ' || b.batch_name
       END
FROM (SELECT 1) one
LEFT JOIN labrack__instrument_batch_log b ON b.batch_id = @batch_id;

DELETE FROM labrack__instrument_batch_samples
WHERE batch_id = @batch_id AND position = @position
  AND (SELECT ERROR FROM del_answer) = 0;

UPDATE labrack__instrument_batch_log
SET sample_count = (SELECT count(*) FROM labrack__instrument_batch_samples s WHERE s.batch_id = @batch_id),
    Date_Updated = now_text()
WHERE batch_id = @batch_id AND (SELECT ERROR FROM del_answer) = 0;

SELECT ERROR, MESSAGE FROM del_answer;
